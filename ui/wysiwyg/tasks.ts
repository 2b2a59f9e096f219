// Task items (`- [ ]`, `- [x]`) in the rich-text editor: a check box in front of the item shows
// its state, and a click on it changes the item through one of the editor's own transactions,
// so undo takes it back and the change report writes `[x]` or `[ ]` into the Markdown.
// Other list items keep the element the schema gives them.
import { listItemSchema } from '@milkdown/preset-commonmark';
import { DOMSerializer, type Node } from '@milkdown/prose/model';
import type { EditorView, NodeView, NodeViewConstructor } from '@milkdown/prose/view';
import { $view } from '@milkdown/utils';

export const TASK_BOX_CLASS = 'task-box';

const isTask = (node: Node) => node.attrs.checked != null;

/** Every attribute but the state decides the element: a change there draws the item anew. */
function sameShape(a: Node, b: Node): boolean {
  if (a.type !== b.type || isTask(a) !== isTask(b)) return false;
  return Object.keys(a.attrs).every((name) => name === 'checked' || a.attrs[name] === b.attrs[name]);
}

/** The new state of the item at `pos`, as a transaction of the editor. */
export function toggleTask(view: EditorView, pos: number): boolean {
  const node = view.state.doc.nodeAt(pos);
  if (!node || !isTask(node)) return false;
  view.dispatch(view.state.tr.setNodeMarkup(pos, undefined, { ...node.attrs, checked: !node.attrs.checked }));
  return true;
}

function taskItem(node: Node, view: EditorView, getPos: () => number | undefined): NodeView {
  const spec = node.type.spec.toDOM!(node);
  const { dom } = DOMSerializer.renderSpec(document, spec) as { dom: HTMLElement };
  // The box is not part of the text: the caret never enters it and the editor ignores it.
  const box = document.createElement('input');
  box.type = 'checkbox';
  box.className = TASK_BOX_CLASS;
  box.contentEditable = 'false';
  box.tabIndex = -1;
  box.checked = Boolean(node.attrs.checked);
  const content = document.createElement('div');
  dom.replaceChildren(box, content);
  let current = node;

  // The caret and the selection stay where they were.
  box.addEventListener('mousedown', (event) => event.preventDefault());
  box.addEventListener('click', (event) => {
    // The transaction's update has already drawn the new state, which is also the one the click
    // itself leaves; a refused click puts the box back as the document has it.
    const pos = getPos();
    if (view.editable && pos !== undefined && toggleTask(view, pos)) return;
    event.preventDefault();
  });

  return {
    dom,
    contentDOM: content,
    update: (next) => {
      if (!sameShape(current, next)) return false;
      current = next;
      const checked = Boolean(next.attrs.checked);
      box.checked = checked;
      dom.dataset.checked = String(checked);
      return true;
    },
    stopEvent: (event) => event.target === box,
    ignoreMutation: (mutation) => mutation.type !== 'selection' && !content.contains(mutation.target),
  };
}

export const taskItemView = $view(
  listItemSchema.node,
  (): NodeViewConstructor => (node, view, getPos) => {
    if (isTask(node)) return taskItem(node, view, getPos);
    // Not a task: the schema's own element, its content managed by the editor as before.
    const { dom, contentDOM } = DOMSerializer.renderSpec(document, node.type.spec.toDOM!(node));
    let current = node;
    return {
      dom,
      contentDOM,
      update: (next) => {
        if (!sameShape(current, next)) return false;
        current = next;
        return true;
      },
    };
  },
);
