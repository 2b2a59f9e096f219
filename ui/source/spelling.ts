// The engine's English checker takes any word missing from its dictionary for a typo, Chinese
// ones included: runs of CJK text are kept out of its reach. Only the lines in view are marked.
import { Decoration, MatchDecorator, ViewPlugin, type DecorationSet, type EditorView, type ViewUpdate } from '@codemirror/view';
import { CJK_RUN } from '../markdown/cjk-runs';

const unchecked = new MatchDecorator({
  regexp: CJK_RUN,
  decoration: Decoration.mark({ attributes: { spellcheck: 'false' } }),
});

export const cjkOutOfSpelling = ViewPlugin.fromClass(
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
