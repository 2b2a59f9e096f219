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
import { countBelow } from '../markdown/line-arrays';
import type { LineChange } from '../markdown/line-changes';
import type { BlockOutline, Definition } from '../markdown/renderer';

export interface TextLines {
  readonly lineCount: number;
  /** Lines `from` up to `to` (exclusive), joined by LF. */
  slice(from: number, to: number): string;
}

/** Old blocks [from, to) give way to blocks beginning at `starts`; the blocks from `to` on move by `shift` lines. */
export interface BlockSplice {
  from: number;
  to: number;
  starts: number[];
  /** The link reference definitions in the new blocks, at their lines. */
  definitions: Definition[];
  shift: number;
}

/** The index of the first start at or after `line` (starts ascending). */
export function firstStartFrom(starts: readonly number[], line: number): number {
  return countBelow(starts, line);
}

/**
 * The block to parse again from: the last one that begins two lines or more before the edited
 * line, as the parse up to a block's start looked one line past it. This reaches back to the block
 * before the edited one whenever an edit on the edited block's first lines could join the two (a
 * lazy line, a setext underline, a paragraph becoming a list item, a broken table header).
 */
export function restartBlock(starts: readonly number[], line: number): number {
  return Math.max(firstStartFrom(starts, line - 1) - 1, 0);
}

/** True when an edit replaced most of the text, as when another document is shown. */
export function replacesMost(change: LineChange, oldLineCount: number, newLineCount: number): boolean {
  const changed = Math.max(change.oldTo, change.newTo) - change.from;
  return changed * 2 > Math.max(oldLineCount, newLineCount);
}

/**
 * The blocks an edit replaced and the starts of their new outline. With `open`, the last start
 * begins text not outlined yet: null when the outline would have to go past it.
 */
export function spliceBlocks(
  starts: readonly number[],
  change: LineChange,
  lines: TextLines,
  outline: (text: string) => BlockOutline,
  open = false,
): BlockSplice | null {
  const shift = change.newTo - change.oldTo;
  const from = restartBlock(starts, change.from);
  const restart = from === 0 ? 0 : starts[from];
  const candidates = firstStartFrom(starts, change.oldTo);
  const lineCount = lines.lineCount;

  // Outline far enough for one candidate block start at first, then twice as many each time none
  // of them turns out to be a block start of the new text as well.
  for (let span = 1; ; span *= 2) {
    const last = candidates + span - 1;
    if (open && last >= starts.length) return null;
    const end = last < starts.length ? Math.min(lineCount, starts[last] + shift + 2) : lineCount;
    const found = outline(lines.slice(restart, end));
    // The new blocks run up to `until`, where the old ones take over again.
    const spliced = (to: number, made: number[]): BlockSplice => {
      const until = to < starts.length ? starts[to] + shift : lineCount;
      const definitions = found.definitions.map((d) => ({ ...d, line: d.line + restart })).filter((d) => d.line < until);
      return { from, to, starts: made, definitions, shift };
    };

    const complete = end === lineCount;
    let index = 0;
    for (let old = candidates; old < starts.length; old++) {
      const line = starts[old] + shift;
      if (!complete && line + 2 > end) break;
      while (index < found.starts.length && found.starts[index] + restart < line) index++;
      if (index < found.starts.length && found.starts[index] + restart === line) {
        return spliced(old, found.starts.slice(0, index).map((start) => start + restart));
      }
    }
    if (complete) return spliced(starts.length, found.starts.map((start) => start + restart));
  }
}

/** What one step of outlining found: blocks whose starts are final, and where the next step begins. */
export interface OutlineStep {
  starts: number[];
  /** The link reference definitions among the blocks, at their lines. */
  definitions: Definition[];
  /** The first line not outlined yet: a block start, or the line count when the text is done. */
  next: number;
}

/**
 * Outlines the text from block start `from` on, reading about `span` lines: by the reasoning at the
 * top, the blocks before a block start E of this partial outline are final when two lines past E
 * were read. A single block longer than the span doubles it until one ends.
 */
export function outlineStep(
  lines: TextLines,
  from: number,
  span: number,
  outline: (text: string) => BlockOutline,
): OutlineStep {
  const lineCount = lines.lineCount;
  for (let size = Math.max(span, 4); ; size *= 2) {
    const end = Math.min(lineCount, from + size);
    const found = outline(lines.slice(from, end));
    const starts = found.starts.map((start) => start + from);
    const definitions = found.definitions.map((d) => ({ ...d, line: d.line + from }));
    if (end === lineCount) return { starts, definitions, next: lineCount };
    let cut = starts.length - 1;
    while (cut > 0 && starts[cut] + 2 > end) cut--;
    if (cut <= 0) continue;
    const next = starts[cut];
    // Definitions read past the cut may not be what the whole text makes of those lines.
    return { starts: starts.slice(0, cut), definitions: definitions.filter((d) => d.line < next), next };
  }
}
