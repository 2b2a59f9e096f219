// Which top-level blocks of the rich-text editor's document a run of transactions changed: the
// plugins that keep something in step with the document look at those blocks only.
import type { Node } from '@milkdown/prose/model';
import type { Transaction } from '@milkdown/prose/state';
import { countBelow } from '../markdown/line-arrays';

// Where each top-level block starts, by document. Resolving a position, or finding the node at
// one, walks the top level from its start: several such walks per keystroke in a long document.
const startsByDoc = new WeakMap<Node, number[]>();

/** The starts of the top-level blocks of `doc`, in order. */
export function topLevelStarts(doc: Node): readonly number[] {
  let starts = startsByDoc.get(doc);
  if (starts === undefined) {
    const found: number[] = [];
    doc.forEach((_, offset) => found.push(offset));
    startsByDoc.set(doc, (starts = found));
  }
  return starts;
}

/** The index of the top-level block at or around a position; -1 in an empty document. */
export function blockIndex(doc: Node, pos: number): number {
  if (doc.childCount === 0) return -1;
  return Math.max(0, countBelow(topLevelStarts(doc), pos + 1) - 1);
}

/** The top-level block that starts at `start`, if one does. */
export function blockAt(doc: Node, start: number): Node | null {
  const starts = topLevelStarts(doc);
  const index = countBelow(starts, start);
  return starts[index] === start ? doc.child(index) : null;
}

/**
 * The ranges of the document after the transactions that their steps replaced or changed, in no
 * particular order; with `attributes`, also the start of each node whose attributes a step set
 * (such a step moves no position, so its map is empty).
 */
export function changedRanges(transactions: readonly Transaction[], attributes = false): [number, number][] {
  const ranges: [number, number][] = [];
  transactions.forEach((tr, trIndex) => {
    const later = transactions.slice(trIndex + 1);
    tr.mapping.maps.forEach((map, index) => {
      const after = tr.mapping.slice(index + 1);
      const toDoc = (pos: number, assoc: number) => later.reduce((mapped, next) => next.mapping.map(mapped, assoc), after.map(pos, assoc));
      const before = ranges.length;
      map.forEach((_from, _to, newFrom, newTo) => ranges.push([toDoc(newFrom, -1), toDoc(newTo, 1)]));
      const at = (tr.steps[index] as { pos?: unknown }).pos;
      if (attributes && ranges.length === before && typeof at === 'number') {
        const start = toDoc(at, 1);
        ranges.push([start, start + 1]);
      }
    });
  });
  return ranges;
}

/**
 * The starts of the top-level blocks of `doc`, the document after the transactions, that their
 * steps replaced or changed, in no particular order and possibly repeated.
 */
export function touchedBlockStarts(transactions: readonly Transaction[], doc: Node): number[] {
  const starts: number[] = [];
  for (const [from, to] of changedRanges(transactions)) {
    for (let pos = from; pos <= to; ) {
      const index = blockIndex(doc, pos);
      if (index < 0) break;
      const start = topLevelStarts(doc)[index];
      starts.push(start);
      pos = start + doc.child(index).nodeSize;
      if (pos >= to) break;
    }
  }
  return starts;
}
