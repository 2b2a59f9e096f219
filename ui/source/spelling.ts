// The engine's English checker takes any word missing from its dictionary for a typo, Chinese
// ones included: runs of CJK text are kept out of its reach, and so are link and picture
// addresses and bare web addresses, whose file names and extensions are no words. Only the lines
// in view are marked.
import { Decoration, MatchDecorator, ViewPlugin, type DecorationSet, type EditorView, type ViewUpdate } from '@codemirror/view';
import { CJK_RUN } from '../markdown/cjk-runs';

/** The address of `[text](address)` or `![](address)`, up to white space or its bracket. */
const ADDRESS = /(?<=\]\()[^)\s]+|\bhttps?:\/\/[^\s<>()]+/u;

export const UNCHECKED = new RegExp(`${ADDRESS.source}|${CJK_RUN.source}`, 'gu');

const unchecked = new MatchDecorator({
  regexp: UNCHECKED,
  decoration: Decoration.mark({ attributes: { spellcheck: 'false' } }),
});

export const outOfSpelling = ViewPlugin.fromClass(
  class {
    decorations: DecorationSet;
    constructor(view: EditorView) {
      this.decorations = unchecked.createDeco(view);
    }
    update(update: ViewUpdate) {
      const next = unchecked.updateDeco(update, this.decorations);
      // A change outside the view comes back unmapped.
      this.decorations = next === this.decorations && update.docChanged ? next.map(update.changes) : next;
    }
  },
  { decorations: (plugin) => plugin.decorations },
);
