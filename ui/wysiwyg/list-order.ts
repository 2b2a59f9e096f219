// Ordered list items carry their number as a label ("1.", "2.", … from the list's first number),
// and a bullet list whose first item became an ordered one becomes an ordered list. The preset's
// own plugin for this walks every node of the document after each keystroke (30 ms at 1 MB); this
// one walks the top-level blocks the keystroke changed, and the whole document only until it has
// once found it all in order. Changes it makes stay out of the undo history, as the preset's do.
import type { Node, NodeType } from '@milkdown/prose/model';
import { Plugin, PluginKey } from '@milkdown/prose/state';
import { Transform } from '@milkdown/prose/transform';
import { isLoadStep } from './load-step';
import { blockAt, touchedBlockStarts } from './touched-blocks';

export interface ListTypes {
  ordered: NodeType;
  bullet: NodeType;
  item: NodeType;
}

/** The label an item needs, or null when it has it. */
function missingLabel(item: Node, index: number, order: number): string | null {
  const label = `${index + order}.`;
  return item.attrs.label === label ? null : label;
}

/** Puts in order the lists inside [from, to) of the transform's document; true when it changed any. */
function putInOrder(tr: Transform, from: number, to: number, types: ListTypes): boolean {
  const doc = tr.doc;
  let changed = false;
  doc.nodesBetween(from, to, (node, pos, parent, index) => {
    if (node.isTextblock) return false;
    if (node.type === types.bullet) {
      const first = node.maybeChild(0);
      if (first?.type === types.item && first.attrs.listType === 'ordered') {
        changed = true;
        tr.setNodeMarkup(pos, types.ordered, { spread: true });
        node.forEach((child, offset, childIndex) => {
          const label = child.type === types.item ? missingLabel(child, childIndex, 1) : null;
          if (label !== null) tr.setNodeMarkup(pos + 1 + offset, undefined, { ...child.attrs, label });
        });
      }
    } else if (node.type === types.item && parent?.type === types.ordered) {
      // As the preset does: an item is set right when its label is wrong, and then made ordered too.
      const label = missingLabel(node, index, parent.attrs.order ?? 1);
      if (label !== null) {
        tr.setNodeMarkup(pos, undefined, { ...node.attrs, listType: 'ordered', label });
        changed = true;
      }
    }
    return true;
  });
  return changed;
}

// Documents known to have every list in order; the editor's documents are immutable.
const inOrder = new WeakSet<Node>();

/**
 * Looks through a loaded document ahead of the first keystroke, which would otherwise walk all of
 * it: once it is known to be in order, a keystroke looks only at the blocks it changed. Returns
 * true once looked through; false when `stop` said to stop first.
 */
export function checkListOrder(doc: Node, types: ListTypes, stop: () => boolean): boolean {
  if (inOrder.has(doc)) return true;
  if (stop()) return false;
  if (!putInOrder(new Transform(doc), 0, doc.content.size, types)) inOrder.add(doc);
  return true;
}

export function listOrderPlugin(types: () => ListTypes): Plugin {
  return new Plugin({
    key: new PluginKey('velumen-list-order'),
    appendTransaction: (transactions, oldState, newState) => {
      const doc = newState.doc;
      if ((doc === oldState.doc && inOrder.has(doc)) || transactions.every(isLoadStep)) return null;
      const tr = newState.tr;
      const starts = inOrder.has(oldState.doc) ? [...new Set(touchedBlockStarts(transactions, doc))] : null;
      let changed = false;
      if (starts === null) changed = putInOrder(tr, 0, doc.content.size, types());
      else for (const start of starts) changed = putInOrder(tr, start, start + blockAt(doc, start)!.nodeSize, types()) || changed;
      // As the preset does, a run with a change kept out of the undo history or carrying other
      // metadata is left as it is; whether its document is in order is still noted.
      const fixing = !transactions.some((t) => t.getMeta('addToHistory') === false || !t.isGeneric);
      if (!changed) {
        inOrder.add(doc);
        return null;
      }
      if (!fixing) return null;
      inOrder.add(tr.doc);
      return tr.setMeta('addToHistory', false);
    },
  });
}
