// Per-line arrays that the incremental views keep in step with the text, one entry per line.

/**
 * Replaces `deleteCount` items at `start` with `items`, in place. Unlike a spread into
 * Array.prototype.splice, this takes any number of items (a pasted document can be 100 000 lines).
 */
export function spliceItems<T>(array: T[], start: number, deleteCount: number, items: readonly T[]): void {
  const oldLength = array.length;
  const newLength = oldLength - deleteCount + items.length;
  if (newLength > oldLength) array.length = newLength;
  array.copyWithin(start + items.length, start + deleteCount, oldLength);
  array.length = newLength;
  for (let i = 0; i < items.length; i++) array[start + i] = items[i];
}

/** How many values of an ascending array lie below `value`: the index of the first at or after it. */
export function countBelow(sorted: readonly number[], value: number): number {
  let low = 0;
  let high = sorted.length;
  while (low < high) {
    const mid = (low + high) >> 1;
    if (sorted[mid] < value) low = mid + 1;
    else high = mid;
  }
  return low;
}
