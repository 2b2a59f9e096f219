// The thin layer between the pure edits and the text area #source.
import { page } from '../workspace/page';
import type { TextState } from './transforms';

/** The whole source text: the active document's text as the pane holds it. */
export function sourceText(): string {
  return page().source.value;
}

/** The box that scrolls the source text. */
export function sourceScroller(): HTMLElement {
  return page().source;
}

export function readSource(): TextState {
  const { value, selectionStart, selectionEnd } = page().source;
  return { text: value, start: selectionStart, end: selectionEnd };
}

/**
 * Sets the whole source text. A different text leaves the caret at its end with nothing
 * selected; the same text changes nothing, the selection included.
 */
export function setSourceText(text: string): void {
  const { source } = page();
  if (source.value === text) return;
  source.value = text;
  source.setSelectionRange(source.value.length, source.value.length);
}

/** Replaces the code units from `start` up to `end` by setting the whole text. */
export function replaceRange(start: number, end: number, text: string): void {
  const { value } = page().source;
  setSourceText(value.slice(0, start) + text + value.slice(end));
}

/** The text area is read-only exactly while the conflict dialog waits for an answer. */
export function isSourceReadOnly(): boolean {
  return page().source.readOnly;
}

/** Runs the content-change pipeline exactly as typing does. */
export function fireSourceInput(): void {
  page().source.dispatchEvent(new Event('input', { bubbles: true }));
}

/** Puts an edit's result into the text area, focuses it and fires its input event. */
export function applyToSource(result: TextState): void {
  const { source } = page();
  setSourceText(result.text);
  source.setSelectionRange(result.start, result.end);
  source.focus();
  fireSourceInput();
}
