// Code blocks of the rich-text editor in colour by their language. Only the blocks drawn are
// coloured: colouring every code block of a long document at its load took seconds, and each
// decoration kept for a block nobody sees was carried through every keystroke.
import type { Node } from '@milkdown/prose/model';
import { Plugin, PluginKey, type EditorState } from '@milkdown/prose/state';
import { Decoration, DecorationSet } from '@milkdown/prose/view';
import { colouredRanges } from '../markdown/code-colours';
import { drawnBlockMarks } from './deferred-blocks';

const key = new PluginKey('velumen-code-colours');

/** Adds the colours of the code blocks between `from` and `to` to `found`. */
function colourBetween(doc: Node, from: number, to: number, found: Decoration[]): void {
  doc.nodesBetween(from, to, (node, pos) => {
    if (node.type.name !== 'code_block') return !node.isTextblock;
    const start = pos + 1;
    for (const range of colouredRanges(node.textContent, String(node.attrs.language ?? ''))) {
      found.push(Decoration.inline(start + range.from, start + range.to, { class: range.classes }));
    }
    return false;
  });
}

/** The colours of the state's drawn blocks; of the whole document where nothing says what is drawn. */
function coloursOf(state: EditorState, drawn: DecorationSet | null): DecorationSet {
  const found: Decoration[] = [];
  if (drawn) for (const block of drawn.find()) colourBetween(state.doc, block.from, block.to, found);
  else colourBetween(state.doc, 0, state.doc.content.size, found);
  return DecorationSet.create(state.doc, found);
}

export function codeColoursPlugin(): Plugin {
  // Asked again on every update: the same document drawn alike gives the same set.
  let last: { doc: Node; drawn: DecorationSet | null; set: DecorationSet } | null = null;
  return new Plugin({
    key,
    props: {
      decorations(state) {
        const drawn = drawnBlockMarks(state);
        if (last?.doc !== state.doc || last.drawn !== drawn) last = { doc: state.doc, drawn, set: coloursOf(state, drawn) };
        return last.set;
      },
    },
  });
}
