// Pairs that close themselves, as pure functions over text and selection: a typed opening
// character gets its twin, wraps a selection, a typed closing character steps over its twin, and
// Backspace takes an empty pair whole. Null leaves the key to its plain meaning.
import type { TextState } from './transforms';

interface Pair {
  open: string;
  close: string;
  /** A Markdown marker: idle inside code, where it is just a character. */
  marker: boolean;
}

/** Every pair, in the order they are looked up. */
export const pairs: readonly Pair[] = [
  { open: '(', close: ')', marker: false },
  { open: '[', close: ']', marker: false },
  { open: '{', close: '}', marker: false },
  { open: '"', close: '"', marker: false },
  { open: '`', close: '`', marker: true },
  { open: '*', close: '*', marker: true },
  { open: '_', close: '_', marker: true },
  { open: '$', close: '$', marker: true },
  { open: '（', close: '）', marker: false },
  { open: '【', close: '】', marker: false },
  { open: '“', close: '”', marker: false },
  { open: '《', close: '》', marker: false },
];

/** Every character that opens or closes a pair. */
export const pairCharacters: ReadonlySet<string> = new Set(pairs.flatMap((p) => [p.open, p.close]));

/** Whether `two` is an opening character directly followed by its twin. */
export function isEmptyPair(two: string): boolean {
  return two.length === 2 && pairs.some((p) => p.open === two[0] && p.close === two[1]);
}

// Emphasis and formulas cannot begin with a space: a space typed into an empty pair of these is
// the bullet "* " or a price "$ 5", and the twin goes.
const NO_LEADING_SPACE = new Set(['*', '_', '$']);

const WORD = /[A-Za-z0-9_]/;

/** Where the caret stands among code: inside a fence, or inside inline code on its line. */
export interface CodeContext {
  inFence: boolean;
}

function lineBounds(text: string, pos: number): [number, number] {
  const from = pos === 0 ? 0 : text.lastIndexOf('\n', pos - 1) + 1;
  const lf = text.indexOf('\n', pos);
  return [from, lf === -1 ? text.length : lf];
}

/**
 * Whether `pos` lies inside inline code on its line: after a run of backticks and at or before
 * the next run of the same length (a run with no partner is a plain character).
 */
export function inInlineCode(text: string, pos: number): boolean {
  const [from, to] = lineBounds(text, pos);
  const line = text.slice(from, to);
  const at = pos - from;
  const runs = [...line.matchAll(/`+/g)].map((m) => ({ start: m.index, end: m.index + m[0].length }));
  for (let i = 0; i < runs.length; i++) {
    const open = runs[i];
    if (open.end > at) return false;
    const close = runs.findIndex((r, j) => j > i && r.end - r.start === open.end - open.start);
    if (close === -1) continue;
    if (at <= runs[close].start) return true;
    i = close;
  }
  return false;
}

function inCode(state: TextState, pos: number, context: CodeContext): boolean {
  return context.inFence || inInlineCode(state.text, pos);
}

/** The character at `pos`, or the empty text at the end of the text. */
function charAt(text: string, pos: number): string {
  return pos < text.length ? text[pos] : '';
}

/** Before white space or at the end of the line. */
function closesHere(text: string, pos: number): boolean {
  const next = charAt(text, pos);
  return next === '' || /\s/.test(next);
}

function moved(state: TextState, pos: number): TextState {
  return { text: state.text, start: pos, end: pos };
}

/** What typing `ch` does with the pairs; null when it is plain typing. */
export function typePairCharacter(state: TextState, ch: string, context: CodeContext): TextState | null {
  const { text, start, end } = state;
  const opening = pairs.find((p) => p.open === ch);
  const closing = pairs.find((p) => p.close === ch);
  if (start !== end) {
    if (!opening || (opening.marker && inCode(state, start, context))) return null;
    return {
      text: text.slice(0, start) + opening.open + text.slice(start, end) + opening.close + text.slice(end),
      start: start + 1,
      end: end + 1,
    };
  }
  const before = start > 0 ? text[start - 1] : '';
  const next = charAt(text, start);
  if (ch === ' ' && NO_LEADING_SPACE.has(before) && next === before && !inCode(state, start, context)) {
    return { text: text.slice(0, start) + ' ' + text.slice(start + 1), start: start + 1, end: start + 1 };
  }
  // A backtick closes its own code, so only the other markers stand still inside code.
  const idle = (pair: Pair) => pair.marker && pair.open !== '`' && inCode(state, start, context);
  if (closing && next === ch && !idle(closing)) return moved(state, start + 1);
  if (!opening || idle(opening) || !closesHere(text, start)) return null;
  const symmetric = opening.open === opening.close;
  if (symmetric && (WORD.test(before) || before === ch)) return null;
  if (opening.open === '`' && inCode(state, start, context)) return null;
  return { text: text.slice(0, start) + opening.open + opening.close + text.slice(start), start: start + 1, end: start + 1 };
}

/** Backspace between the two halves of an empty pair takes both; null otherwise. */
export function deleteEmptyPair(state: TextState, context: CodeContext): TextState | null {
  const { text, start, end } = state;
  if (start !== end || start === 0) return null;
  const pair = pairs.find((p) => p.open === text[start - 1] && p.close === charAt(text, start));
  if (!pair) return null;
  if (pair.marker && pair.open !== '`' && inCode(state, start, context)) return null;
  return { text: text.slice(0, start - 1) + text.slice(start + 1), start: start - 1, end: start - 1 };
}
