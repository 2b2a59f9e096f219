// An edited block written in its own style: the editor writes the block before and after the
// edit in its own forms, and the difference between the two is made to the text the block was
// parsed from, where that text holds exactly what the editor's form holds around the edit.
import { diffChars, diffLines } from 'diff';

/** Beyond this many changed characters within a run of changed lines, the places are not sought. */
const MAX_CHAR_EDITS = 400;

/** Where two texts differ: `before[from, to)` became `after[from, afterTo)`. */
interface Hunk {
  from: number;
  to: number;
  afterTo: number;
}

/** The one stretch from the first to the last difference; null when the texts are equal. */
function hunk(before: string, after: string): Hunk | null {
  if (before === after) return null;
  const shorter = Math.min(before.length, after.length);
  let from = 0;
  while (from < shorter && before.charCodeAt(from) === after.charCodeAt(from)) from++;
  let tail = 0;
  while (tail < shorter - from && before.charCodeAt(before.length - 1 - tail) === after.charCodeAt(after.length - 1 - tail)) tail++;
  return { from, to: before.length - tail, afterTo: after.length - tail };
}

/** A run of lines of the two texts: equal, or changed (lines removed and added together). */
interface Chunk {
  equal: boolean;
  base: number;
  baseEnd: number;
  own: number;
  ownEnd: number;
}

function lineChunks(base: string, own: string): Chunk[] {
  const chunks: Chunk[] = [];
  let b = 0;
  let o = 0;
  for (const change of diffLines(base, own)) {
    const length = change.value.length;
    const last = chunks.at(-1);
    if (!change.added && !change.removed) {
      chunks.push({ equal: true, base: b, baseEnd: b + length, own: o, ownEnd: o + length });
      b += length;
      o += length;
      continue;
    }
    const chunk = last && !last.equal ? last : { equal: false, base: b, baseEnd: b, own: o, ownEnd: o };
    if (chunk !== last) chunks.push(chunk);
    if (change.removed) chunk.baseEnd = b += length;
    else chunk.ownEnd = o += length;
  }
  return chunks;
}

/**
 * The place in `own` of a place in `base`, where the characters around it are the same in both;
 * null where it falls inside text the two write differently.
 */
function placeIn(base: string, own: string, chunks: Chunk[], at: number, leaning: 'left' | 'right'): number | null {
  const chunk = chunks.find((c) => (leaning === 'left' ? c.base < at && at <= c.baseEnd : c.base <= at && at < c.baseEnd)) ?? chunks.find((c) => c.base <= at && at <= c.baseEnd);
  if (!chunk) return at === base.length ? own.length : null;
  if (chunk.equal) return chunk.own + (at - chunk.base);
  // As many lines on both sides, as when every bullet of a list is written differently: line by line.
  const baseLines = base.slice(chunk.base, chunk.baseEnd).split(/(?<=\n)/);
  const ownLines = own.slice(chunk.own, chunk.ownEnd).split(/(?<=\n)/);
  if (baseLines.length === ownLines.length && baseLines.length > 1) {
    let b = chunk.base;
    let o = chunk.own;
    for (let i = 0; i < baseLines.length; i++) {
      const end = b + baseLines[i].length;
      const last = i === baseLines.length - 1;
      if (at < end || (at === end && (leaning === 'left' || last))) {
        return placeWithin(baseLines[i], ownLines[i], b, o, at);
      }
      b = end;
      o += ownLines[i].length;
    }
    return null;
  }
  return placeWithin(base.slice(chunk.base, chunk.baseEnd), own.slice(chunk.own, chunk.ownEnd), chunk.base, chunk.own, at);
}

/** The place in `own` (which starts at `o`) of place `at` of `base` (which starts at `b`), by their characters. */
function placeWithin(base: string, own: string, b: number, o: number, at: number): number | null {
  const changes = diffChars(base, own, { maxEditLength: MAX_CHAR_EDITS });
  if (!changes) return null;
  for (const change of changes) {
    const length = change.value.length;
    if (change.added) {
      o += length;
      continue;
    }
    if (change.removed) {
      // Strictly inside text only the editor's form has.
      if (at > b && at < b + length) return null;
      b += length;
      continue;
    }
    if (at >= b && at <= b + length) return o + (at - b);
    b += length;
    o += length;
  }
  return at === b ? o : null;
}

/**
 * The block's own text with the edit made to it: `base` is the editor's form of the block as it
 * was parsed from `own`, `edited` its form after the edit. Null when the edit falls where the
 * editor's form and the own text differ.
 */
export function mergeEdit(base: string, own: string, edited: string): string | null {
  const change = hunk(base, edited);
  if (!change) return own;
  if (base === own) return edited;
  const chunks = lineChunks(base, own);
  // An insertion goes right after the text before it.
  const to = placeIn(base, own, chunks, change.to, 'left');
  const from = change.from === change.to ? to : placeIn(base, own, chunks, change.from, 'right');
  if (from === null || to === null || to < from) return null;
  // The text the edit replaces must be the same in both, or the edit would change something else.
  if (own.slice(from, to) !== base.slice(change.from, change.to)) return null;
  return own.slice(0, from) + edited.slice(change.from, change.afterTo) + own.slice(to);
}
