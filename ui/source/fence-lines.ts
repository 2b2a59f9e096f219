// Where the code fences are: the numbers of every fence line, kept in step with each edit by
// looking only at the lines it touched, so the colour of a line far down a long document is known
// without reading everything above it.
import { StateField, type ChangeSet, type Text } from '@codemirror/state';
import { isFenceLine } from './highlight';
import { countBelow } from '../markdown/line-arrays';

/** Fence line numbers (from 1), ascending. */
export type FenceLines = readonly number[];

/** Every fence line of a document, read from the top. */
export function scanFenceLines(doc: Text, from = 1, to = doc.lines): number[] {
  const found: number[] = [];
  if (from > to) return found;
  const lines = doc.iterLines(from, to + 1);
  for (let n = from; !lines.next().done; n++) {
    if (!lines.lineBreak && isFenceLine(lines.value)) found.push(n);
  }
  return found;
}

/** The fence lines after `changes` turned `before` into `after`: moved, and the touched lines read again. */
export function mapFenceLines(fences: FenceLines, changes: ChangeSet, before: Text, after: Text): number[] {
  const out: number[] = [];
  let i = 0;
  // The next old and new lines not handled yet; between changes, lines correspond one to one.
  let oldNext = 1;
  let newNext = 1;
  changes.iterChangedRanges((fromA, toA, fromB, toB) => {
    const oldFrom = Math.max(before.lineAt(fromA).number, oldNext);
    const oldTo = before.lineAt(toA).number;
    const newFrom = Math.max(after.lineAt(fromB).number, newNext);
    const newTo = after.lineAt(toB).number;
    const shift = newNext - oldNext;
    while (i < fences.length && fences[i] < oldFrom) out.push(fences[i++] + shift);
    while (i < fences.length && fences[i] <= oldTo) i++;
    for (const n of scanFenceLines(after, newFrom, newTo)) out.push(n);
    oldNext = Math.max(oldNext, oldTo + 1);
    newNext = Math.max(newNext, newTo + 1);
  });
  const shift = newNext - oldNext;
  while (i < fences.length) out.push(fences[i++] + shift);
  return out;
}

/** How many fence lines come before line `n`: an odd count means a fence is open there. */
export function fencesBefore(fences: FenceLines, n: number): number {
  return countBelow(fences, n);
}

export const fenceLines = StateField.define<FenceLines>({
  create: (state) => scanFenceLines(state.doc),
  update: (fences, tr) => (tr.docChanged ? mapFenceLines(fences, tr.changes, tr.startState.doc, tr.newDoc) : fences),
});
