// The engine's English checker takes any word missing from its dictionary for a typo, Chinese
// ones included: runs of CJK text are kept out of its reach. The engine checks what is typed and
// the words the caret leaves, so only the text blocks edited or visited are marked, never a
// whole long document at its load.
import type { Node } from '@milkdown/prose/model';
import { Plugin, PluginKey, type EditorState, type Transaction } from '@milkdown/prose/state';
import { Decoration, DecorationSet } from '@milkdown/prose/view';
import { $prose } from '@milkdown/utils';
import { cjkRuns } from '../markdown/cjk-runs';
import { isLoadStep } from './load-step';

const key = new PluginKey<DecorationSet>('velumen-cjk-spelling');
const unchecked = { spellcheck: 'false' };

/** The set with the text blocks between `from` and `to` marked afresh. */
function marked(set: DecorationSet, doc: Node, from: number, to: number): DecorationSet {
  doc.nodesBetween(Math.max(0, from), Math.min(doc.content.size, to), (node, pos) => {
    if (!node.isTextblock) return true;
    const end = pos + node.nodeSize;
    set = set.remove(set.find(pos, end));
    const runs: Decoration[] = [];
    node.forEach((child, offset) => {
      if (!child.isText) return;
      const start = pos + 1 + offset;
      for (const [a, b] of cjkRuns(child.text!)) runs.push(Decoration.inline(start + a, start + b, unchecked));
    });
    if (runs.length > 0) set = set.add(doc, runs);
    return false;
  });
  return set;
}

function atSelection(set: DecorationSet, state: EditorState): DecorationSet {
  const { $head } = state.selection;
  return $head.parent.isTextblock ? marked(set, state.doc, $head.start(), $head.end()) : set;
}

function apply(tr: Transaction, set: DecorationSet, state: EditorState): DecorationSet {
  if (!tr.docChanged && !tr.selectionSet) return set;
  let next = set.map(tr.mapping, tr.doc);
  // Appended blocks of a load are nobody's typing, and the caret stays where it was.
  if (isLoadStep(tr)) return next;
  if (tr.docChanged) {
    tr.mapping.maps.forEach((map, index) => {
      map.forEach((_oldStart, _oldEnd, newStart, newEnd) => {
        const rest = tr.mapping.slice(index + 1);
        next = marked(next, tr.doc, rest.map(newStart, -1), rest.map(newEnd, 1));
      });
    });
  }
  return atSelection(next, state);
}

export const wysiwygSpelling = $prose(
  () =>
    new Plugin<DecorationSet>({
      key,
      state: {
        init: (_, state) => atSelection(DecorationSet.empty, state),
        apply: (tr, set, _old, state) => apply(tr, set, state),
      },
      props: { decorations: (state) => key.getState(state) },
    }),
);
