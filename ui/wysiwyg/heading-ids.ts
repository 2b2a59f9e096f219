// Heading ids in the rich-text editor: the id generator's id for each heading with text, and
// "-#n" after the n-th heading that would repeat an id, in document order. They are set on the
// parsed document before it is shown (one pass, no transaction step per heading) and kept up to
// date after edits by a plugin that changes only the headings whose id moved, in a transaction
// appended to the edit's. It looks for them only after an edit that touched a heading: typing
// elsewhere cannot move an id, and the look goes through every heading of the document.
import { Fragment, type Node, type NodeType } from '@milkdown/prose/model';
import { Plugin, PluginKey, type EditorState, type Transaction } from '@milkdown/prose/state';
import { ReplaceAroundStep, ReplaceStep, type Step } from '@milkdown/prose/transform';
import type { EditorView } from '@milkdown/prose/view';
import { countBelow } from '../markdown/line-arrays';
import { NodeAttributeStep } from './attribute-step';
import { isLoadStep } from './load-step';

export type HeadingId = (heading: Node) => string;

// Each heading's own id, null without text, by its node. Nodes never change and an edit keeps
// the ones it did not touch, so a look after a keystroke works out only the touched heading's id.
const knownIds = new WeakMap<HeadingId, WeakMap<Node, string | null>>();

function idsBy(idOf: HeadingId): WeakMap<Node, string | null> {
  let ids = knownIds.get(idOf);
  if (ids === undefined) knownIds.set(idOf, (ids = new WeakMap()));
  return ids;
}

function ownId(heading: Node, idOf: HeadingId): string | null {
  const ids = idsBy(idOf);
  let id = ids.get(heading);
  if (id === undefined) {
    id = heading.textContent.trim().length > 0 ? idOf(heading) : null;
    ids.set(heading, id);
  }
  return id;
}

/** Hands out ids in document order, numbering repeats; null for a heading without text. */
export type IdCounter = (heading: Node) => string | null;

export function idCounter(idOf: HeadingId): IdCounter {
  const seen = new Map<string, number>();
  return (heading) => {
    const id = ownId(heading, idOf);
    if (id === null) return null;
    const count = (seen.get(id) ?? 0) + 1;
    seen.set(id, count);
    return count === 1 ? id : `${id}-#${count}`;
  };
}

/**
 * The document with every heading's id set, counting on from the headings `next` has seen (a
 * long load's later blocks continue its first); nodes without a heading inside stay the same objects.
 */
export function withHeadingIds(doc: Node, headingType: NodeType, idOf: HeadingId, next = idCounter(idOf)): Node {
  const visit = (node: Node): Node => {
    if (node.type === headingType) {
      const id = next(node);
      if (id === null || node.attrs.id === id) return node;
      const withId = headingType.create({ ...node.attrs, id }, node.content, node.marks);
      // The same text: the first look after a load then works out no heading's id again.
      idsBy(idOf).set(withId, ownId(node, idOf));
      return withId;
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

// The headings inside a top-level block that is not one, each with its position in the block's
// content, by block: an edit keeps the blocks it did not touch, so a look walks the top level
// only instead of every node of the document.
const headingsInside = new WeakMap<Node, [Node, number][]>();

function nestedHeadings(block: Node, headingType: NodeType): [Node, number][] {
  let found = headingsInside.get(block);
  if (found === undefined) {
    const headings: [Node, number][] = [];
    block.descendants((node, pos) => {
      if (node.type === headingType) headings.push([node, pos]);
      return node.type !== headingType && !node.isTextblock;
    });
    headingsInside.set(block, (found = headings));
  }
  return found;
}

/**
 * Finds the headings inside the document's top-level blocks ahead of the first look, which would
 * otherwise walk every block of a long document on the first keystroke in a heading. Returns true
 * once every block is known; false when `stop` said to stop first.
 */
export function warmHeadingIds(doc: Node, headingType: NodeType, stop: () => boolean): boolean {
  for (let i = 0; i < doc.childCount; i++) {
    const block = doc.child(i);
    if (block.type === headingType || block.isTextblock || block.isLeaf || headingsInside.has(block)) continue;
    if (stop()) return false;
    nestedHeadings(block, headingType);
  }
  return true;
}

/** A document's headings in document order: where each starts, and its node. */
export interface HeadingList {
  positions: number[];
  nodes: Node[];
}

// The heading lists of documents looked at, by document. The list of the document an edit makes is
// carried over from the one before through the edit's changed ranges, so a look after typing goes
// through the headings only, not through every block of a long document.
const headingLists = new WeakMap<Node, HeadingList>();

function walkHeadings(doc: Node, headingType: NodeType): HeadingList {
  const list: HeadingList = { positions: [], nodes: [] };
  doc.forEach((block, offset) => {
    if (block.type === headingType) {
      list.positions.push(offset);
      list.nodes.push(block);
    } else if (!block.isTextblock && !block.isLeaf) {
      for (const [heading, pos] of nestedHeadings(block, headingType)) {
        list.positions.push(offset + 1 + pos);
        list.nodes.push(heading);
      }
    }
  });
  return list;
}

export function headingList(doc: Node, headingType: NodeType): HeadingList {
  let list = headingLists.get(doc);
  if (list === undefined) headingLists.set(doc, (list = walkHeadings(doc, headingType)));
  return list;
}

/**
 * The list after one step: a heading the step's changed ranges leave alone is the same node further
 * on; the others, and whatever the ranges hold now, are found again in `after`. Null for a step
 * that may change nodes without a changed range (marks, attributes).
 */
function headingsAfterStep(list: HeadingList, step: Step, after: Node, headingType: NodeType): HeadingList | null {
  if (step instanceof NodeAttributeStep) {
    // Nothing moves; a heading given a new attribute is a new node.
    const index = countBelow(list.positions, step.pos);
    if (list.positions[index] !== step.pos) return list;
    const nodes = list.nodes.slice();
    nodes[index] = after.nodeAt(step.pos)!;
    return { positions: list.positions, nodes };
  }
  if (!(step instanceof ReplaceStep || step instanceof ReplaceAroundStep)) return null;
  const map = step.getMap();
  const changed: [number, number][] = [];
  const again: [number, number][] = [];
  map.forEach((oldStart, oldEnd, newStart, newEnd) => {
    changed.push([oldStart, oldEnd]);
    again.push([newStart, newEnd]);
  });
  const kept: HeadingList = { positions: [], nodes: [] };
  list.positions.forEach((pos, i) => {
    const node = list.nodes[i];
    const end = pos + node.nodeSize;
    if (changed.some(([from, to]) => from < end && to > pos)) again.push([map.map(pos, -1), map.map(end, 1)]);
    else {
      kept.positions.push(map.map(pos, 1));
      kept.nodes.push(node);
    }
  });
  const found = new Map<number, Node>();
  for (const [from, to] of again) {
    after.nodesBetween(from, to, (node, pos) => {
      if (node.type === headingType) found.set(pos, node);
      return node.type !== headingType && !node.isTextblock;
    });
  }
  // Headings never overlap, so what is found again is never one that was kept.
  for (const [pos, node] of found) {
    const at = countBelow(kept.positions, pos);
    kept.positions.splice(at, 0, pos);
    kept.nodes.splice(at, 0, node);
  }
  return kept;
}

/** Carries the list of the document before `tr` over to its document, when there is one to carry. */
function carryHeadings(tr: Transaction, headingType: NodeType): void {
  let list: HeadingList | null | undefined = headingLists.get(tr.before);
  if (list === undefined || headingLists.has(tr.doc)) return;
  for (let i = 0; i < tr.steps.length && list !== null; i++) {
    const after = i + 1 < tr.docs.length ? tr.docs[i + 1] : tr.doc;
    list = headingsAfterStep(list, tr.steps[i], after, headingType);
  }
  if (list !== null) headingLists.set(tr.doc, list);
}

/** The positions and ids of the headings whose id is not the one they should have. */
function movedIds(doc: Node, headingType: NodeType, idOf: HeadingId): [number, string][] {
  const next = idCounter(idOf);
  const moved: [number, string][] = [];
  const { positions, nodes } = headingList(doc, headingType);
  nodes.forEach((heading, i) => {
    const id = next(heading);
    if (id !== null && heading.attrs.id !== id) moved.push([positions[i], id]);
  });
  return moved;
}

const key = new PluginKey<boolean>('velumen-heading-ids');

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

/** The transaction that gives every heading whose id moved its new id (none may have). */
export function headingIdTransaction(state: EditorState, headingType: NodeType, idOf: HeadingId): Transaction {
  const tr = state.tr.setMeta('addToHistory', false).setMeta(key, true);
  for (const [pos, id] of movedIds(state.doc, headingType, idOf)) tr.step(new NodeAttributeStep(pos, 'id', id));
  return tr;
}

export function headingIdPlugin(headingType: () => NodeType, idOf: () => HeadingId): Plugin {
  let shownIn: EditorView | null = null;
  return new Plugin<boolean>({
    key,
    // Whether an edit touched a heading since the ids were last set; a loaded document has them.
    state: {
      init: () => false,
      apply: (tr, pending) => {
        if (tr.docChanged) carryHeadings(tr, headingType());
        if (tr.getMeta(key)) return false;
        return pending || (tr.docChanged && !isLoadStep(tr) && touchesHeading(tr, headingType()));
      },
    },
    // With the edit itself, so the view is updated once. Not while a composition is under way:
    // its text is not final until the input method ends it, and the ids follow the final text.
    appendTransaction: (_trs, _old, state) => {
      if (!key.getState(state) || shownIn?.composing) return null;
      return headingIdTransaction(state, headingType(), idOf());
    },
    // After a composition, the first update of the view sets what waited.
    view: (view) => {
      shownIn = view;
      const look = (current: EditorView) => {
        if (key.getState(current.state) && !current.composing) current.dispatch(headingIdTransaction(current.state, headingType(), idOf()));
      };
      look(view);
      return {
        update: look,
        destroy: () => {
          if (shownIn === view) shownIn = null;
        },
      };
    },
  });
}
