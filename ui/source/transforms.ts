import { fileNameOf, relativeAddressOf } from '../paths';

// Edits of the source text as pure functions: text and selection in, text and selection out.
// Positions count UTF-16 code units; lines are separated by LF only.

export interface TextState {
  text: string;
  start: number;
  end: number;
}

/** Start of the line that holds `pos`: just after the last LF before it, or 0. */
export function lineStartOf(text: string, pos: number): number {
  return pos === 0 ? 0 : text.lastIndexOf('\n', pos - 1) + 1;
}

/** Replaces the selection; the result selects `selectLength` units from `selectOffset` into the insert. */
function replaceSelection(state: TextState, insert: string, selectOffset: number, selectLength: number): TextState {
  const { text, start, end } = state;
  const from = start + selectOffset;
  return {
    text: text.slice(0, start) + insert + text.slice(end),
    start: from,
    end: from + selectLength,
  };
}

function selected(state: TextState): string {
  return state.text.slice(state.start, state.end);
}

/** Wraps the selection (or the placeholder) and selects what is inside the wrapping. */
export function wrapSelection(state: TextState, prefix: string, suffix: string, placeholder: string): TextState {
  const inner = selected(state) || placeholder;
  return replaceSelection(state, prefix + inner + suffix, prefix.length, inner.length);
}

const FENCE = '```';
const CODE_PLACEHOLDER = '代码';

/** A fenced block around the selection (or the placeholder), right where the selection is. */
export function insertCodeBlock(state: TextState): TextState {
  const inner = selected(state) || CODE_PLACEHOLDER;
  return replaceSelection(state, `${FENCE}\n${inner}\n${FENCE}`, FENCE.length + 1, inner.length);
}

export const TABLE_TEMPLATE = ['| 列1 | 列2 | 列3 |', '| --- | --- | --- |', '| 内容 | 内容 | 内容 |'].join('\n');

/** The table template in place of the selection, the caret after its last "|". */
export function insertTable(state: TextState): TextState {
  return replaceSelection(state, TABLE_TEMPLATE, TABLE_TEMPLATE.length, 0);
}

/** Puts `prefix` in front of the line that holds the selection start; never replaces a marker. */
export function withBlockPrefix(state: TextState, prefix: string): TextState {
  const lineStart = lineStartOf(state.text, state.start);
  const caret = lineStart + prefix.length;
  return {
    text: state.text.slice(0, lineStart) + prefix + state.text.slice(lineStart),
    start: caret,
    end: caret,
  };
}

/** Replaces the selection with `insert`, the caret after it. */
export function insertText(state: TextState, insert: string): TextState {
  return replaceSelection(state, insert, insert.length, 0);
}

const INDENT = /^( {1,2}|\t)/gm;

/**
 * Removes one level of indentation from every line the selection touches. The caret returns to
 * the old selection start, not adjusted for what was removed before it.
 */
export function outdentLines(state: TextState): TextState {
  const { text, start, end } = state;
  const blockStart = lineStartOf(text, start);
  const lf = text.indexOf('\n', end);
  const blockEnd = lf === -1 ? text.length : lf;
  const block = text.slice(blockStart, blockEnd).replace(INDENT, '');
  const result = text.slice(0, blockStart) + block + text.slice(blockEnd);
  const caret = Math.min(start, result.length);
  return { text: result, start: caret, end: caret };
}

/**
 * Image markup for a file path: the file name as description; the address relative when the
 * picture is in the document's folder or below it, else the path with forward slashes.
 */
export function imageMarkup(path: string, documentPath: string | null = null): string {
  const relative = documentPath === null ? null : relativeAddressOf(path, documentPath);
  return `![${fileNameOf(path)}](${relative ?? path.replace(/\\/g, '/')})`;
}

const PICTURE = /\.(png|jpe?g|gif|webp|bmp|svg|avif)$/i;

/** The first dropped path that names a picture, or null. */
export function firstPicturePath(paths: readonly unknown[]): string | null {
  for (const path of paths) if (typeof path === 'string' && PICTURE.test(path)) return path;
  return null;
}
