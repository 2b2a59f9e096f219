// Lists and quotes that continue themselves, and list items that move by whole items, as pure
// functions: text and selection in, text and selection out, or null when the rule does not apply
// and the key keeps its plain meaning.
import { lineStartOf, type TextState } from './transforms';

/** One line read as quote markers, indentation, list marker (with its gap and box) and the rest. */
interface ItemLine {
  /** The quote markers in front, each ">" with at most one space after it. */
  quote: string;
  indent: string;
  /** The bullet, or the number with its "." or ")". */
  bullet: string;
  /** The number of a numbered item, else null. */
  number: number | null;
  /** The white space after the bullet. */
  gap: string;
  /** A task box with the white space after it, or the empty text. */
  box: string;
  /** Everything after marker, gap and box. */
  rest: string;
}

const QUOTE = /^(?: {0,3}> ?)*/;
const ITEM = /^([ \t]*)([-*+]|(\d{1,9})[.)])([ \t]+|$)(\[[ xX]\](?:[ \t]+|$))?(.*)$/;

// "- - -" and "* * *" are dividers, not items.
const DIVIDER = /^[ \t]*(?:([-*_])[ \t]*)(?:\1[ \t]*){2,}$/;

function readItem(line: string): ItemLine | null {
  const quote = QUOTE.exec(line)![0];
  const inner = line.slice(quote.length);
  const match = ITEM.exec(inner);
  if (!match || DIVIDER.test(inner)) return null;
  const [, indent, bullet, digits, gap, box = '', rest] = match;
  return { quote, indent, bullet, number: digits === undefined ? null : Number(digits), gap, box, rest };
}

/** Where the marker of an item ends and its text starts, counted from the line start. */
function contentOffset(item: ItemLine): number {
  return item.quote.length + item.indent.length + item.bullet.length + item.gap.length + item.box.length;
}

/** The marker of the item that follows `item`: the next number, an unticked box. */
function nextMarker(item: ItemLine, number: number | null): string {
  const bullet = number === null ? item.bullet : `${number}${item.bullet.slice(-1)}`;
  const gap = item.gap || ' ';
  const box = item.box ? `[ ]${item.box.slice(3) || ' '}` : '';
  return item.quote + item.indent + bullet + gap + box;
}

interface Line {
  from: number;
  text: string;
}

function lineAt(text: string, pos: number): Line {
  const from = lineStartOf(text, pos);
  const lf = text.indexOf('\n', pos);
  return { from, text: text.slice(from, lf === -1 ? text.length : lf) };
}

function replace(text: string, from: number, to: number, insert: string): string {
  return text.slice(0, from) + insert + text.slice(to);
}

/**
 * Renumbers the numbered items that follow `after` in the same list, counting on from `number`.
 * Deeper lines and blank lines belong to the list; anything else at its level or less ends it.
 */
function renumberAfter(text: string, after: number, like: ItemLine, number: number): string {
  let out = '';
  let at = after;
  let next = number;
  while (at < text.length) {
    const lf = text.indexOf('\n', at);
    const end = lf === -1 ? text.length : lf;
    const line = text.slice(at, end);
    const item = readItem(line);
    const quote = QUOTE.exec(line)![0];
    const inner = line.slice(quote.length);
    if (quote !== like.quote) break;
    if (inner.trim() !== '') {
      const indent = /^[ \t]*/.exec(inner)![0];
      if (item && item.indent === like.indent) {
        if (item.number === null || item.bullet.slice(-1) !== like.bullet.slice(-1)) break;
        const marker = `${next}${item.bullet.slice(-1)}`;
        next++;
        out += replace(line, quote.length + item.indent.length, quote.length + item.indent.length + item.bullet.length, marker);
        out += lf === -1 ? '' : '\n';
        at = end + 1;
        continue;
      }
      if (indent.length <= like.indent.length) break;
    }
    out += line + (lf === -1 ? '' : '\n');
    at = end + 1;
  }
  return text.slice(0, after) + out + text.slice(Math.min(at, text.length));
}

/** Whether the following item keeps the same number, as in a list written all "1.". */
function sameNumberFollows(text: string, lineEnd: number, item: ItemLine): boolean {
  if (lineEnd >= text.length) return false;
  const following = readItem(lineAt(text, lineEnd + 1).text);
  return (
    following !== null &&
    following.indent === item.indent &&
    following.number === item.number &&
    following.bullet.slice(-1) === item.bullet.slice(-1)
  );
}

/**
 * Enter in a list item or a quote. After the marker, the line breaks into a new item with the
 * same marker (the next number, an unticked box) or the same quote markers, and later numbered
 * items count on. On an item or quote line with nothing after its marker the marker goes instead
 * (one quote level at a time), ending the list. Null leaves Enter a plain line break: a
 * selection, the caret in or before a marker, a line that is neither, a line inside a fence.
 */
export function continueList(state: TextState, inFence: boolean): TextState | null {
  const { text, start, end } = state;
  if (start !== end || inFence) return null;
  const line = lineAt(text, start);
  const column = start - line.from;
  const lineEnd = line.from + line.text.length;
  const item = readItem(line.text);
  if (item) {
    const content = contentOffset(item);
    if (column < content) return null;
    if (item.rest.trim() === '' && column === line.text.length) {
      // An empty item: take its marker away and stay on the line.
      const result = replace(text, line.from + item.quote.length, lineEnd, '');
      const caret = line.from + item.quote.length;
      return { text: result, start: caret, end: caret };
    }
    const keep = item.number !== null && sameNumberFollows(text, lineEnd, item);
    const number = item.number === null ? null : keep ? item.number : item.number + 1;
    const marker = nextMarker(item, number);
    const inserted = replace(text, start, start, `\n${marker}`);
    const caret = start + 1 + marker.length;
    const lf = inserted.indexOf('\n', caret);
    const result = number === null || keep || lf === -1 ? inserted : renumberAfter(inserted, lf + 1, item, number + 1);
    return { text: result, start: caret, end: caret };
  }
  const quote = QUOTE.exec(line.text)![0];
  if (quote === '' || column < quote.length) return null;
  if (line.text.slice(quote.length).trim() === '' && column === line.text.length) {
    // An empty quote line: one level of markers goes.
    const outer = (quote.match(/ {0,3}> ?/g) ?? []).slice(0, -1).join('');
    const result = replace(text, line.from, lineEnd, outer);
    const caret = line.from + outer.length;
    return { text: result, start: caret, end: caret };
  }
  const marker = quote.endsWith(' ') ? quote : `${quote} `;
  const caret = start + 1 + marker.length;
  return { text: replace(text, start, start, `\n${marker}`), start: caret, end: caret };
}

interface Block {
  from: number;
  to: number;
  lines: string[];
}

/** The whole lines the selection touches; a selection ending at a line start takes that line too. */
function touchedLines(state: TextState): Block {
  const from = lineStartOf(state.text, state.start);
  const lf = state.text.indexOf('\n', state.end);
  const to = lf === -1 ? state.text.length : lf;
  return { from, to, lines: state.text.slice(from, to).split('\n') };
}

/**
 * The nearest item above position `before` (a line start) in the same quote whose indentation is
 * at most `width` columns: deeper items, their text and blank lines are passed over, and a line of
 * plain text at the list's left edge ends the search.
 */
function itemAbove(text: string, before: number, quote: string, width: number): ItemLine | null {
  for (let end = before - 1; end >= 0; ) {
    const from = lineStartOf(text, end);
    const line = text.slice(from, end);
    if (QUOTE.exec(line)![0] !== quote) return null;
    const item = readItem(line);
    if (item && item.indent.length <= width) return item;
    const inner = line.slice(quote.length);
    if (!item && inner.trim() !== '' && !/^[ \t]/.test(inner)) return null;
    end = from - 1;
  }
  return null;
}

/** One change of indentation: `insert` at `at`, or `remove` units taken from `at`. */
interface Shift {
  at: number;
  insert: number;
  remove: number;
}

function mapThrough(pos: number, shifts: readonly Shift[]): number {
  let moved = pos;
  for (const s of shifts) {
    if (pos >= s.at + s.remove) moved += s.insert - s.remove;
    else if (pos > s.at) moved -= pos - s.at;
  }
  return moved;
}

/** Moves every touched line by `delta` columns of indentation, after its quote markers. */
function shiftLines(state: TextState, block: Block, quoteLength: number, delta: number): TextState {
  const shifts: Shift[] = [];
  let at = block.from;
  const lines = block.lines.map((line) => {
    const q = Math.min(quoteLength, line.length);
    const spaces = /^ */.exec(line.slice(q))![0].length;
    let next = line;
    if (delta > 0 && line.trim() !== '') {
      next = line.slice(0, q) + ' '.repeat(delta) + line.slice(q);
      shifts.push({ at: at + q, insert: delta, remove: 0 });
    } else if (delta < 0) {
      // Up to that many spaces, or one tab.
      const take = spaces > 0 ? Math.min(-delta, spaces) : line[q] === '\t' ? 1 : 0;
      next = line.slice(0, q) + line.slice(q + take);
      if (take) shifts.push({ at: at + q, insert: 0, remove: take });
    }
    at += line.length + 1;
    return next;
  });
  return {
    text: state.text.slice(0, block.from) + lines.join('\n') + state.text.slice(block.to),
    start: mapThrough(state.start, shifts),
    end: mapThrough(state.end, shifts),
  };
}

/**
 * Tab in list items: the whole items the selection touches move one level deeper, under the text
 * of the item above them at their level (two columns under "-", three under "1."). Null when the
 * first touched line is not a list item, or lies inside a fence.
 */
export function indentItems(state: TextState, inFence: boolean): TextState | null {
  if (inFence) return null;
  const block = touchedLines(state);
  const first = readItem(block.lines[0]);
  if (!first) return null;
  const above = itemAbove(state.text, block.from, first.quote, first.indent.length);
  const sibling = above && above.indent === first.indent ? above : null;
  const width = sibling ? sibling.bullet.length + (sibling.gap || ' ').length : 2;
  return shiftLines(state, block, first.quote.length, width);
}

/**
 * Shift+Tab in list items: the whole items move back to the level of the item they belong to (by
 * at most two columns, or one tab, when there is none); an item at the left edge stays. Null as
 * for `indentItems`.
 */
export function outdentItems(state: TextState, inFence: boolean): TextState | null {
  if (inFence) return null;
  const block = touchedLines(state);
  const first = readItem(block.lines[0]);
  if (!first) return null;
  if (first.indent === '') return { ...state };
  const parent = itemAbove(state.text, block.from, first.quote, first.indent.length - 1);
  const width = parent ? first.indent.length - parent.indent.length : 2;
  return shiftLines(state, block, first.quote.length, -width);
}
