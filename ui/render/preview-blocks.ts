// Which top-level blocks of the preview an edit replaces, and what replaces them, found by parsing
// as few lines around the edit as gives the same blocks as parsing the whole new text.
//
// Why a partial parse can be trusted: the block parser works line by line from the top and carries
// nothing from one top-level block to the next, and deciding where a block ends looks at most one
// line past the first line of the next block (a table is recognised by its second line). So
// - the parse up to a block start R stays as it was when the edit begins at line R + 2 or later;
// - from a line E where both the old and the new parse start a block and the text after it is the
//   same, the blocks are the old ones, moved by the edit's change in line count;
// - parsing only the lines [R, C) gives the whole text's blocks up to E when C >= E + 2.
import type { LineChange } from '../editor/line-changes';
import type { ParsedBlocks } from './markdown';

export interface Block {
  /** The line where the block begins. */
  start: number;
  html: string;
}

export interface TextLines {
  readonly lineCount: number;
  line(index: number): string;
}

/** Old blocks [from, to) give way to `blocks`; the blocks from `to` on move by `shift` lines. */
export interface BlockSplice {
  from: number;
  to: number;
  blocks: Block[];
  shift: number;
}

/** The index of the first start at or after `line` (starts ascending). */
function firstStartFrom(starts: readonly number[], line: number): number {
  let low = 0;
  let high = starts.length;
  while (low < high) {
    const mid = (low + high) >> 1;
    if (starts[mid] < line) low = mid + 1;
    else high = mid;
  }
  return low;
}

/**
 * The block to parse again from: the last one that begins two lines or more before the edited
 * line, as the parse up to a block's start looked one line past it. This reaches back to the block
 * before the edited one whenever an edit on the edited block's first lines could join the two (a
 * lazy line, a setext underline, a paragraph becoming a list item, a broken table header).
 */
function restartBlock(starts: readonly number[], line: number): number {
  return Math.max(firstStartFrom(starts, line - 1) - 1, 0);
}

/** True when an edit replaced most of the text, as when another document is shown. */
export function replacesMost(change: LineChange, oldLineCount: number, newLineCount: number): boolean {
  const changed = Math.max(change.oldTo, change.newTo) - change.from;
  return changed * 2 > Math.max(oldLineCount, newLineCount);
}

/**
 * The blocks an edit replaced and their new parse, or null when only a parse of the whole text
 * can tell: a link reference defined in the lines parsed again, or a carriage return there (the
 * parser counts lines differently from the tracker then).
 */
export function spliceBlocks(
  starts: readonly number[],
  change: LineChange,
  lines: TextLines,
  parse: (text: string) => ParsedBlocks,
): BlockSplice | null {
  const shift = change.newTo - change.oldTo;
  const from = restartBlock(starts, change.from);
  const restart = from === 0 ? 0 : starts[from];
  const candidates = firstStartFrom(starts, change.oldTo);
  const lineCount = lines.lineCount;

  // Parse far enough for one candidate block start at first, then twice as many each time none
  // of them turns out to be a block start of the new text as well.
  for (let span = 1; ; span *= 2) {
    const last = candidates + span - 1;
    const end = last < starts.length ? Math.min(lineCount, starts[last] + shift + 2) : lineCount;
    const text = joinLines(lines, restart, end);
    if (text.includes('\r')) return null;
    const parsed = parse(text);
    if (parsed.hasReferences) return null;

    const complete = end === lineCount;
    let index = 0;
    for (let old = candidates; old < starts.length; old++) {
      const line = starts[old] + shift;
      if (!complete && line + 2 > end) break;
      while (index < parsed.starts.length && parsed.starts[index] + restart < line) index++;
      if (index < parsed.starts.length && parsed.starts[index] + restart === line) {
        return { from, to: old, blocks: takeBlocks(parsed, restart, index), shift };
      }
    }
    if (complete) return { from, to: starts.length, blocks: takeBlocks(parsed, restart, parsed.starts.length), shift };
  }
}

function joinLines(lines: TextLines, from: number, to: number): string {
  const parts: string[] = [];
  for (let i = from; i < to; i++) parts.push(lines.line(i));
  return parts.join('\n');
}

function takeBlocks(parsed: ParsedBlocks, offset: number, count: number): Block[] {
  const blocks: Block[] = [];
  for (let i = 0; i < count; i++) blocks.push({ start: parsed.starts[i] + offset, html: parsed.html(i) });
  return blocks;
}

/** How many blocks at the head and at the tail of a splice render as they did, not overlapping. */
export function unchangedEnds(before: readonly Block[], after: readonly Block[]): { head: number; tail: number } {
  const most = Math.min(before.length, after.length);
  let head = 0;
  while (head < most && before[head].html === after[head].html) head++;
  let tail = 0;
  while (tail < most - head && before[before.length - 1 - tail].html === after[after.length - 1 - tail].html) tail++;
  return { head, tail };
}
