// Code blocks of the rich-text editor in colour by their language, as decorations kept with the
// document: an edit colours again only the code blocks it changed.
import type { Node } from '@milkdown/prose/model';
import { Plugin, PluginKey } from '@milkdown/prose/state';
import { Decoration, DecorationSet } from '@milkdown/prose/view';
import { colouredRanges } from '../markdown/code-colours';
import { changedRanges } from './touched-blocks';

const key = new PluginKey<DecorationSet>('velumen-code-colours');

function decorationsOf(block: Node, pos: number): Decoration[] {
  const start = pos + 1;
  return colouredRanges(block.textContent, String(block.attrs.language ?? '')).map((range) => Decoration.inline(start + range.from, start + range.to, { class: range.classes }));
}

/** The decorations of the code blocks between `from` and `to`. */
function decorationsBetween(doc: Node, from: number, to: number): Decoration[] {
  const found: Decoration[] = [];
  doc.nodesBetween(from, to, (node, pos) => {
    if (node.type.name === 'code_block') {
      found.push(...decorationsOf(node, pos));
      return false;
    }
    return !node.isTextblock;
  });
  return found;
}

export function codeColoursPlugin(): Plugin<DecorationSet> {
  return new Plugin<DecorationSet>({
    key,
    state: {
      init: (_, state) => DecorationSet.create(state.doc, decorationsBetween(state.doc, 0, state.doc.content.size)),
      apply(tr, set) {
        if (!tr.docChanged) return set;
        let next = set.map(tr.mapping, tr.doc);
        for (const [from, to] of changedRanges([tr], true)) {
          // The code blocks the change touched are coloured again whole.
          tr.doc.nodesBetween(from, Math.min(to, tr.doc.content.size), (node, pos) => {
            if (node.type.name !== 'code_block') return !node.isTextblock;
            next = next.remove(next.find(pos, pos + node.nodeSize)).add(tr.doc, decorationsOf(node, pos));
            return false;
          });
        }
        return next;
      },
    },
    props: { decorations: (state) => key.getState(state) },
  });
}
