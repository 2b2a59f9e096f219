// The thin layer between the pure edits and the source pane's view: the text, the selection,
// setting text the way a program does, and the read-only switch.
import { ChangeSet, type ChangeSpec, type EditorState, type Text } from '@codemirror/state';
import { EditorView } from '@codemirror/view';
import { compareTexts, recordChange } from '../markdown/line-changes';
import { surroundings } from './surroundings';
import { programmatic, setReadOnly, sourceView } from './view';
import type { TextState } from './transforms';

let shownDoc: Text | null = null;
let shownText = '';

/** The whole source text: the active document's text as the pane holds it (LF line breaks only). */
export function sourceText(): string {
  const doc = sourceView().state.doc;
  return joinLines(doc);
}

/** The text of `lines`; several readers of one document share one join. */
export function joinLines(lines: Text): string {
  if (lines !== shownDoc) {
    // One join: the lines' own toString adds them one at a time.
    shownText = lines.toJSON().join('\n');
    shownDoc = lines;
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
  const view = sourceView();
  const spec = { changes: changeTo(next), selection: { anchor, head }, annotations: programmatic.of(true) };
  if (view.inView) {
    view.dispatch(spec);
    return;
  }
  // A hidden pane cannot measure which lines are in view: the lines it drew are mapped through
  // the change, and a change over most of the text would have it draw all of it (a megabyte is
  // a hundred thousand elements, ten seconds of layout once the pane shows again). Set as a new
  // state, it draws only a few lines until it is shown and measures.
  const transaction = view.state.update(spec);
  recordChange(transaction.startState.doc, transaction.state.doc, transaction.changes);
  view.setState(transaction.state);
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

// Each document's editor state as it was when the pane last left it: showing the document again
// with the same lines puts back its fence lines and history-free state instead of splitting and
// scanning anew.
const keptStates = new WeakMap<object, EditorState>();

/** Keeps the pane's state as the state of `owner`. */
export function keepSourceState(owner: object): void {
  keptStates.set(owner, sourceView().state);
}

/**
 * Shows `owner`'s text exactly as `setSourceText` does, from its kept state when `lines` (the
 * lines its text was last taken from, if any) are still that state's; `text` is read otherwise.
 */
export function showSourceText(owner: object, lines: Text | null, text: () => string): void {
  const view = sourceView();
  const kept = keptStates.get(owner);
  const before = view.state.doc;
  if (kept === undefined || lines === null || kept.doc !== lines || kept.doc === before) {
    setSourceText(text());
    return;
  }
  const readOnly = isSourceReadOnly();
  const after = kept.doc;
  view.setState(kept);
  // The views that follow the pane learn of the swap as of any other change of the whole text.
  recordChange(before, after, ChangeSet.of({ from: 0, to: before.length, insert: after }, before.length));
  view.dispatch({ selection: { anchor: after.length }, annotations: programmatic.of(true) });
  if (isSourceReadOnly() !== readOnly) setReadOnly(view, readOnly);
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
  surroundings().edited(true);
}

/** Puts an edit's result into the pane, focuses it and runs the pipeline as typing does. */
export function applyToSource(result: TextState): void {
  const next = normaliseLineBreaks(result.text);
  const length = next.length;
  replaceText(next, Math.min(result.start, length), Math.min(result.end, length));
  focusSource();
  fireSourceInput();
}

/**
 * Puts an edit of the text from `from` to `to` back in its place (its positions count from
 * `from`), focuses the pane and runs the pipeline as typing does; the rest of the text is not read.
 */
export function applyToWindow(from: number, to: number, result: TextState): void {
  const view = sourceView();
  const before = view.state.sliceDoc(from, to);
  const { prefix, suffix } = compareTexts(before, result.text);
  const insert = result.text.slice(prefix, result.text.length - suffix);
  view.dispatch({
    changes: { from: from + prefix, to: to - suffix, insert },
    selection: { anchor: from + result.start, head: from + result.end },
    annotations: programmatic.of(true),
  });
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

/** Brings the line of position `offset` to the top of the pane. */
export function scrollSourceToTop(offset: number): void {
  const view = sourceView();
  const pos = Math.min(Math.max(offset, 0), view.state.doc.length);
  view.dispatch({ effects: EditorView.scrollIntoView(pos, { y: 'start' }) });
}

/**
 * As scrollSourceToTop, for a pane just shown again: it lays its lines out anew, so the place is
 * taken again once it has. A `caret` moves in the same update.
 */
function scrollShownSourceToTop(offset: number, caret?: number): void {
  const view = sourceView();
  const pos = Math.min(Math.max(offset, 0), view.state.doc.length);
  view.dispatch({ selection: caret === undefined ? undefined : { anchor: caret }, effects: EditorView.scrollIntoView(pos, { y: 'start' }) });
  requestAnimationFrame(() => scrollSourceToTop(offset));
}

/** Brings position `offset` to about the middle of the pane: always, or only when out of sight. */
export function scrollSourceTo(offset: number, always: boolean): void {
  const view = sourceView();
  const pos = Math.min(Math.max(offset, 0), view.state.doc.length);
  if (!always && lineInView(view, pos)) return;
  view.dispatch({ effects: EditorView.scrollIntoView(pos, { y: 'center' }) });
}

/** Where the user is in the source: the caret, and the start of the line at the top of the pane. */
export interface SourcePlace {
  caret: number;
  top: number;
}

// The top line as last seen: a hidden pane (the rich-text editor or the preview alone in its
// place) scrolls nowhere.
let lastTop = 0;

/** Notes the line at the top of the pane; on every scroll of it. */
export function noteSourceTop(): void {
  const view = sourceView();
  if (view.scrollDOM.clientHeight === 0) return;
  lastTop = view.lineBlockAtHeight(view.scrollDOM.scrollTop).from;
}

export function sourcePlace(): SourcePlace {
  const view = sourceView();
  noteSourceTop();
  // Whoever takes the place now carries it.
  pendingTopLine = null;
  return { caret: view.state.selection.main.head, top: Math.min(lastTop, view.state.doc.length) };
}

/**
 * Puts the caret at `caret` and the line of `top` at the top of the pane. Whether the pane is
 * `shown` is told, not measured: just after the panes change, measuring lays the page out once
 * more before its frame.
 */
export function restoreSourcePlace(place: SourcePlace, shown: boolean): void {
  const view = sourceView();
  pendingTopLine = null;
  const length = view.state.doc.length;
  const caret = Math.min(Math.max(place.caret, 0), length);
  const top = Math.min(Math.max(place.top, 0), length);
  // Hidden (the preview alone is shown): the place waits for the pane to be shown.
  if (!shown) {
    view.dispatch({ selection: { anchor: caret } });
    followWhileHidden(view.state.doc.lineAt(top).number - 1);
    return;
  }
  scrollShownSourceToTop(top, caret);
  lastTop = view.state.doc.lineAt(top).from;
}

/** The line (from 0, with the share of it scrolled past) at the top of the pane. */
export function sourceTopLine(): number {
  const view = sourceView();
  const top = view.scrollDOM.scrollTop;
  const block = view.lineBlockAtHeight(top);
  const line = view.state.doc.lineAt(block.from).number - 1;
  return line + (block.height > 0 ? Math.min(1, Math.max(0, (top - block.top) / block.height)) : 0);
}

/** Scrolls line `line` (from 0, a share of it scrolled past) to the top of the pane; answers the scroll top set. */
export function showSourceLineAtTop(line: number): number {
  const view = sourceView();
  const doc = view.state.doc;
  const number = Math.min(doc.lines, Math.max(1, Math.floor(line) + 1));
  const block = view.lineBlockAt(doc.line(number).from);
  view.scrollDOM.scrollTop = block.top + (line - Math.floor(line)) * block.height;
  return view.scrollDOM.scrollTop;
}

// A line the preview was scrolled to while the pane was hidden, to be shown once it is not.
let pendingTopLine: number | null = null;

/** The preview was scrolled to line `line` while this pane is hidden: the pane shows it when shown again. */
export function followWhileHidden(line: number): void {
  const doc = sourceView().state.doc;
  pendingTopLine = line;
  lastTop = doc.line(Math.min(doc.lines, Math.max(1, Math.floor(line) + 1))).from;
}

/** After a change of the panes shown: a place the preview reached meanwhile comes to the top. */
export function showPendingSourceTop(): void {
  const view = sourceView();
  if (pendingTopLine === null || view.scrollDOM.clientHeight === 0) return;
  const line = pendingTopLine;
  pendingTopLine = null;
  scrollShownSourceToTop(view.state.doc.line(Math.min(view.state.doc.lines, Math.floor(line) + 1)).from);
}
