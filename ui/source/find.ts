// Literal, case-sensitive search in the source text, as pure functions over text and selection.
// Positions count UTF-16 code units, the same as the source pane's selection.

export interface Range {
  start: number;
  end: number;
}

/** Occurrences counted from left to right without overlap; an empty needle counts none. */
export function countOccurrences(text: string, needle: string): number {
  if (needle === '') return 0;
  let count = 0;
  for (let at = text.indexOf(needle); at !== -1; at = text.indexOf(needle, at + needle.length)) count++;
  return count;
}

/**
 * The count of occurrences and which of them (from 1) the selection is exactly, or 0 when it is
 * none, in one scan.
 */
export function countAndPosition(text: string, needle: string, selection: Range): { count: number; position: number } {
  let count = 0;
  let position = 0;
  if (needle === '') return { count, position };
  const selected = selection.end - selection.start === needle.length;
  for (let at = text.indexOf(needle); at !== -1; at = text.indexOf(needle, at + needle.length)) {
    count++;
    if (selected && at === selection.start) position = count;
  }
  return { count, position };
}

/**
 * The text of `#find-count`: empty for an empty needle; "3/14" while the selection is the third
 * of fourteen occurrences; else the count and " 处" ("0 处" when there is none).
 */
export function findCountText(text: string, needle: string, selection: Range = { start: 0, end: 0 }): string {
  if (needle === '') return '';
  const { count, position } = countAndPosition(text, needle, selection);
  return position > 0 ? `${position}/${count}` : `${count} 处`;
}

/**
 * The first occurrence that starts at or after the selection end, else the first in the text.
 * Starting at the selection end skips the selected occurrence and any that overlaps it.
 */
export function nextOccurrence(text: string, needle: string, selection: Range): Range | null {
  if (needle === '') return null;
  let at = text.indexOf(needle, selection.end);
  if (at === -1) at = text.indexOf(needle);
  return at === -1 ? null : { start: at, end: at + needle.length };
}

/** The last occurrence that starts before the selection start, else the last in the text. */
export function previousOccurrence(text: string, needle: string, selection: Range): Range | null {
  if (needle === '') return null;
  // lastIndexOf with a negative position would still look at 0, which is not before 0.
  let at = selection.start > 0 ? text.lastIndexOf(needle, selection.start - 1) : -1;
  if (at === -1) at = text.lastIndexOf(needle);
  return at === -1 ? null : { start: at, end: at + needle.length };
}

/** Every occurrence, without overlap from the left, replaced by the literal replacement. */
export function replaceEvery(text: string, needle: string, replacement: string): string {
  return needle === '' ? text : text.split(needle).join(replacement);
}
