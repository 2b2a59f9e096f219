// Rows and columns of a table in the rich-text editor: from the keyboard (Alt+Shift with an arrow
// adds a row or a column on that side, Alt+Shift+Backspace removes the row, Alt+Shift+Delete the
// column) and from a small bar over the table the caret is in. Each is one undo step.
import type { Ctx } from '@milkdown/ctx';
import { addColAfterCommand, addColBeforeCommand, addRowAfterCommand, addRowBeforeCommand } from '@milkdown/preset-gfm';
import { Plugin, type EditorState } from '@milkdown/prose/state';
import { deleteColumn, deleteRow, isInTable } from '@milkdown/prose/tables';
import type { EditorView } from '@milkdown/prose/view';
import { $prose, callCommand } from '@milkdown/utils';

type TableAction = 'rowAbove' | 'rowBelow' | 'columnLeft' | 'columnRight' | 'deleteRow' | 'deleteColumn';

/** The bar's buttons and the keys, in the bar's order. */
export const tableActions: readonly { action: TableAction; label: string; key: string }[] = [
  { action: 'rowAbove', label: '上方插入行', key: 'ArrowUp' },
  { action: 'rowBelow', label: '下方插入行', key: 'ArrowDown' },
  { action: 'columnLeft', label: '左侧插入列', key: 'ArrowLeft' },
  { action: 'columnRight', label: '右侧插入列', key: 'ArrowRight' },
  { action: 'deleteRow', label: '删除行', key: 'Backspace' },
  { action: 'deleteColumn', label: '删除列', key: 'Delete' },
];

export const TABLE_BAR_CLASS = 'table-bar';

function run(ctx: Ctx, view: EditorView, action: TableAction): boolean {
  if (!isInTable(view.state)) return false;
  switch (action) {
    case 'rowAbove':
      return callCommand(addRowBeforeCommand.key)(ctx);
    case 'rowBelow':
      return callCommand(addRowAfterCommand.key)(ctx);
    case 'columnLeft':
      return callCommand(addColBeforeCommand.key)(ctx);
    case 'columnRight':
      return callCommand(addColAfterCommand.key)(ctx);
    case 'deleteRow':
      return deleteRow(view.state, view.dispatch);
    case 'deleteColumn':
      return deleteColumn(view.state, view.dispatch);
  }
}

/** The table element around the selection, if the selection is in one. */
function tableAround(view: EditorView, state: EditorState): HTMLElement | null {
  if (!isInTable(state)) return null;
  const { node } = view.domAtPos(state.selection.from);
  const element = node instanceof HTMLElement ? node : node.parentElement;
  return element?.closest('table') ?? null;
}

export const tableEditing = $prose(
  (ctx) =>
    new Plugin({
      props: {
        handleKeyDown(view, event) {
          if (!event.altKey || !event.shiftKey || event.ctrlKey || event.metaKey) return false;
          const found = tableActions.find((entry) => entry.key === event.key);
          return found ? run(ctx, view, found.action) : false;
        },
      },
      view(editorView) {
        const bar = document.createElement('div');
        bar.className = TABLE_BAR_CLASS;
        bar.setAttribute('role', 'toolbar');
        bar.setAttribute('aria-label', '表格');
        bar.hidden = true;
        for (const { action, label } of tableActions) {
          const button = document.createElement('button');
          button.type = 'button';
          button.textContent = label;
          // The editor keeps its selection: the button never takes the focus.
          button.addEventListener('mousedown', (event) => event.preventDefault());
          button.addEventListener('click', () => {
            run(ctx, editorView, action);
            editorView.focus();
          });
          bar.append(button);
        }
        editorView.dom.parentElement?.append(bar);
        const place = (view: EditorView) => {
          const table = view.editable ? tableAround(view, view.state) : null;
          bar.hidden = table === null;
          if (!table) return;
          // Placed in the scrolling box's content, so that it scrolls with the table.
          const holder = bar.offsetParent as HTMLElement | null;
          const frame = holder?.getBoundingClientRect();
          const box = table.getBoundingClientRect();
          bar.style.left = `${box.left - (frame?.left ?? 0) + (holder?.scrollLeft ?? 0)}px`;
          bar.style.top = `${Math.max(0, box.top - (frame?.top ?? 0) + (holder?.scrollTop ?? 0) - bar.offsetHeight - 4)}px`;
        };
        place(editorView);
        return { update: place, destroy: () => bar.remove() };
      },
    }),
);
