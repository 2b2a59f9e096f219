// The table plugins' fix-ups after a change (cells aligned as their column's header, rows of a
// table made whole) each compared every top-level block of the old and the new document, 2 ms a
// keystroke each at 11,000 blocks. A change that touches no table leaves every table as it was,
// so they run only when one of the blocks a change touched holds a table.
import { prosePluginsCtx } from '@milkdown/core';
import { keepTableAlignPlugin, tableEditingPlugin } from '@milkdown/preset-gfm';
import type { Node } from '@milkdown/prose/model';
import { Plugin, type EditorState, type Transaction } from '@milkdown/prose/state';
import { $prose } from '@milkdown/utils';
import { isLoadStep } from './load-step';
import { changedRanges } from './touched-blocks';

// Nodes never change, so what a node holds is known once per node.
const holdsTable = new WeakMap<Node, boolean>();

/** True when the node is a table or has one inside. */
export function hasTable(node: Node): boolean {
  if (node.type.spec.tableRole === 'table') return true;
  if (node.isTextblock || node.isLeaf) return false;
  let found = holdsTable.get(node);
  if (found === undefined) {
    found = false;
    for (let i = 0; i < node.childCount && !found; i++) found = hasTable(node.child(i));
    holdsTable.set(node, found);
  }
  return found;
}

/** True when the transactions changed a top-level block of `doc`, the document after them, that holds a table. */
export function touchesTable(transactions: readonly Transaction[], doc: Node): boolean {
  let found = false;
  for (const [from, to] of changedRanges(transactions, true)) {
    // One walk of the top level per range: the blocks of a long paste are not each looked up from the start.
    doc.nodesBetween(Math.max(0, from), Math.min(doc.content.size, to), (block) => {
      found ||= hasTable(block);
      return false;
    });
    if (found) return true;
  }
  return false;
}

type Append = (transactions: readonly Transaction[], oldState: EditorState, newState: EditorState) => Transaction | null | undefined;

/** The plugin's fix-up, asked only for the changes `wanted` lets through. */
function appendOnly(plugin: Plugin, wanted: (transactions: readonly Transaction[], state: EditorState) => boolean): Append {
  const inner = plugin.spec.appendTransaction;
  if (!inner) throw new Error('the table plugin has no fix-up to run');
  return (transactions, oldState, newState) => (wanted(transactions, newState) ? inner.call(plugin, transactions, oldState, newState) : null);
}

/**
 * Puts the preset's two table plugins back with fix-ups that run only where an edit changed a
 * table. Neither runs on the steps of a long load: a load is not an edit (a document loaded at
 * once is not fixed up either), and the alignment found each new cell from the document's start,
 * 10-20 ms per step at 1 MB. Used after the preset.
 */
export const tableFixupsWhereChanged = $prose((ctx) => {
  const align = keepTableAlignPlugin.plugin();
  const editing = tableEditingPlugin.plugin();
  if (!align || !editing) throw new Error('the table plugins must be set up first');
  const editedTable = (trs: readonly Transaction[], state: EditorState) => !trs.every(isLoadStep) && touchesTable(trs, state.doc);
  // Same key, state and props: only when the fix-up runs differs. It keeps its place among the
  // plugins, whose order decides which of them handles a key first.
  const editingHere = new Plugin({ ...editing.spec, appendTransaction: appendOnly(editing, editedTable) });
  ctx.update(prosePluginsCtx, (plugins) => plugins.filter((plugin) => plugin !== align).map((plugin) => (plugin === editing ? editingHere : plugin)));
  return new Plugin({ appendTransaction: appendOnly(align, editedTable) });
});
