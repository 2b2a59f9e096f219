// Heading ids in the rich-text editor: the id generator's id for each heading with text, and
// "-#n" after the n-th heading that would repeat an id, in document order. They are set on the
// parsed document before it is shown (one pass, no transaction step per heading) and kept up to
// date after edits by a plugin that changes only the headings whose id moved. It looks for them
// only after an edit that touched a heading: typing elsewhere cannot move an id, and the look
// walks the whole document.
import { Fragment, type Node, type NodeType } from '@milkdown/prose/model';
import { Plugin, PluginKey, type Transaction } from '@milkdown/prose/state';
import { ReplaceAroundStep, ReplaceStep } from '@milkdown/prose/transform';
import type { EditorView } from '@milkdown/prose/view';

export type HeadingId = (heading: Node) => string;

/** Hands out ids in document order, numbering repeats. */
function idCounter(idOf: HeadingId): (heading: Node) => string {
  const seen = new Map<string, number>();
  return (heading) => {
    const id = idOf(heading);
    const count = (seen.get(id) ?? 0) + 1;
    seen.set(id, count);
    return count === 1 ? id : `${id}-#${count}`;
  };
}

const hasText = (heading: Node) => heading.textContent.trim().length > 0;

/** The document with every heading's id set; nodes without a heading inside stay the same objects. */
export function withHeadingIds(doc: Node, headingType: NodeType, idOf: HeadingId): Node {
  const next = idCounter(idOf);
  const visit = (node: Node): Node => {
    if (node.type === headingType) {
      if (!hasText(node)) return node;
      const id = next(node);
      return node.attrs.id === id ? node : headingType.create({ ...node.attrs, id }, node.content, node.marks);
    }
    if (node.isTextblock || node.isLeaf) return node;
    let changed = false;
    const children: Node[] = [];
    node.forEach((child) => {
      const updated = visit(child);
      changed ||= updated !== child;
      children.push(updated);
    });
    return changed ? node.copy(Fragment.fromArray(children)) : node;
  };
  return visit(doc);
}

/** The positions and ids of the headings whose id is not the one they should have. */
function movedIds(doc: Node, headingType: NodeType, idOf: HeadingId): [number, string][] {
  const next = idCounter(idOf);
  const moved: [number, string][] = [];
  doc.descendants((node, pos) => {
    if (node.type === headingType) {
      if (hasText(node)) {
        const id = next(node);
        if (node.attrs.id !== id) moved.push([pos, id]);
      }
      return false;
    }
    return !node.isTextblock;
  });
  return moved;
}

const key = new PluginKey<number>('velumen-heading-ids');

/**
 * True when a step of the transaction replaced or made a heading. Other kinds of step (marks,
 * attributes) are counted as touching one, whatever they touched.
 */
function touchesHeading(tr: Transaction, headingType: NodeType): boolean {
  let found = false;
  const isHeading = (node: Node) => {
    found ||= node.type === headingType;
    return !found && !node.isTextblock;
  };
  tr.steps.forEach((step, index) => {
    if (found) return;
    if (!(step instanceof ReplaceStep || step instanceof ReplaceAroundStep)) {
      found = true;
      return;
    }
    const before = tr.docs[index];
    const after = index + 1 < tr.docs.length ? tr.docs[index + 1] : tr.doc;
    step.getMap().forEach((oldStart, oldEnd, newStart, newEnd) => {
      before.nodesBetween(oldStart, oldEnd, isHeading);
      after.nodesBetween(newStart, newEnd, isHeading);
    });
  });
  return found;
}

export function headingIdPlugin(headingType: () => NodeType, idOf: () => HeadingId): Plugin {
  const update = (view: EditorView) => {
    const moved = movedIds(view.state.doc, headingType(), idOf());
    if (moved.length === 0) return;
    const tr = view.state.tr.setMeta('addToHistory', false).setMeta(key, true);
    for (const [pos, id] of moved) tr.setNodeMarkup(pos, undefined, { ...tr.doc.nodeAt(pos)!.attrs, id });
    view.dispatch(tr);
  };
  return new Plugin<number>({
    key,
    // Counts the transactions that touched a heading, other than its own setting of ids.
    state: {
      init: () => 0,
      apply: (tr, count) => (tr.docChanged && !tr.getMeta(key) && touchesHeading(tr, headingType()) ? count + 1 : count),
    },
    view: (view) => {
      // A look put off while a composition is under way is due after it.
      let due = true;
      const look = (current: EditorView) => {
        if (!due || current.composing) return;
        due = false;
        update(current);
      };
      look(view);
      return {
        update: (updated, previous) => {
          if (key.getState(updated.state) !== key.getState(previous)) due = true;
          look(updated);
        },
      };
    },
  });
}
