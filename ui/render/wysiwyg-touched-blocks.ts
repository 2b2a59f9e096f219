// Which top-level blocks of the rich-text editor's document a run of transactions changed: the
// plugins that keep something in step with the document look at those blocks only.
import type { Node } from '@milkdown/prose/model';
import type { Transaction } from '@milkdown/prose/state';

/** The start of the top-level block at or around a position; null in an empty document. */
export function blockStart(doc: Node, pos: number): number | null {
  if (doc.childCount === 0) return null;
  const $pos = doc.resolve(Math.max(0, Math.min(pos, doc.content.size)));
  const index = Math.min($pos.index(0), doc.childCount - 1);
  return $pos.posAtIndex(index, 0);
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
      const start = blockStart(doc, pos);
      if (start === null) break;
      starts.push(start);
      pos = start + doc.nodeAt(start)!.nodeSize;
      if (pos >= to) break;
    }
  }
  return starts;
}
