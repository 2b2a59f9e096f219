// The thin layer between the pure edits and the source pane's view: the text, the selection,
// setting text the way a program does, and the read-only switch.
import type { ChangeSpec, Text } from '@codemirror/state';
import { EditorView } from '@codemirror/view';
import { runContentChange } from '../workspace/pipeline';
import { compareTexts } from './line-changes';
import { programmatic, setReadOnly, sourceView } from './source-view';
import type { TextState } from './transforms';

let shownDoc: Text | null = null;
let shownText = '';

/** The whole source text: the active document's text as the pane holds it (LF line breaks only). */
export function sourceText(): string {
  const doc = sourceView().state.doc;
  // Several views ask for the text after one edit: join the lines once per document.
  if (doc !== shownDoc) {
    shownText = doc.toString();
    shownDoc = doc;
  }
  return shownText;
}

/** The pane's document as the view keeps it: immutable, and sharing unchanged lines with earlier ones. */
export function sourceDoc(): Text {
  return sourceView().state.doc;
}

/** The box that scrolls the source text. */
export function sourceScroller(): HTMLElement {
  return sourceView().scrollDOM;
}

export function readSource(): TextState {
  const { from, to } = sourceView().state.selection.main;
  return { text: sourceText(), start: from, end: to };
}

/** Line breaks as the pane keeps them: CR LF and a lone CR become LF. */
export function normaliseLineBreaks(text: string): string {
  return text.includes('\r') ? text.replace(/\r\n?/g, '\n') : text;
}

/** The one change that turns the pane's text into `next`, touching only what differs; none when equal. */
export function changeTo(next: string): ChangeSpec | undefined {
  const current = sourceText();
  if (current === next) return undefined;
  const { prefix, suffix } = compareTexts(current, next);
  return { from: prefix, to: current.length - suffix, insert: next.slice(prefix, next.length - suffix) };
}

/** Replaces the text by `next`, changing only what differs, and selects `anchor`..`head`. */
function replaceText(next: string, anchor: number, head = anchor): void {
  sourceView().dispatch({
    changes: changeTo(next),
    selection: { anchor, head },
    annotations: programmatic.of(true),
  });
}

/**
 * Sets the whole source text. A different text leaves the caret at its end with nothing
 * selected; the same text changes nothing, the selection included.
 */
export function setSourceText(text: string): void {
  const next = normaliseLineBreaks(text);
  if (sourceText() === next) return;
  replaceText(next, next.length);
}

/** Replaces the code units from `start` up to `end`; the caret then stands at the end of the text. */
export function replaceRange(start: number, end: number, text: string): void {
  const current = sourceText();
  setSourceText(current.slice(0, start) + text + current.slice(end));
}

/** Selects `start`..`end` (clamped to the text). */
export function selectSource(start: number, end = start): void {
  const length = sourceView().state.doc.length;
  const clamp = (n: number) => Math.min(Math.max(n, 0), length);
  sourceView().dispatch({ selection: { anchor: clamp(start), head: clamp(end) } });
}

export function focusSource(): void {
  sourceView().focus();
}

/** The pane is read-only exactly while the conflict dialog waits for an answer. */
export function isSourceReadOnly(): boolean {
  return sourceView().state.readOnly;
}

export function setSourceReadOnly(flag: boolean): void {
  if (isSourceReadOnly() !== flag) setReadOnly(sourceView(), flag);
}

/** Runs the content-change pipeline exactly as typing does. */
export function fireSourceInput(): void {
  runContentChange(true);
}

/** Puts an edit's result into the pane, focuses it and runs the pipeline as typing does. */
export function applyToSource(result: TextState): void {
  const next = normaliseLineBreaks(result.text);
  const length = next.length;
  replaceText(next, Math.min(result.start, length), Math.min(result.end, length));
  focusSource();
  fireSourceInput();
}

/** Whether the whole line holding `pos` is inside the visible part of the pane. */
function lineInView(view: EditorView, pos: number): boolean {
  const block = view.lineBlockAt(pos);
  const box = view.scrollDOM.getBoundingClientRect();
  const top = view.documentTop + block.top;
  return top >= box.top && top + block.height <= box.bottom;
}

/** Brings position `offset` to about the middle of the pane: always, or only when out of sight. */
export function scrollSourceTo(offset: number, always: boolean): void {
  const view = sourceView();
  const pos = Math.min(Math.max(offset, 0), view.state.doc.length);
  if (!always && lineInView(view, pos)) return;
  view.dispatch({ effects: EditorView.scrollIntoView(pos, { y: 'center' }) });
}
