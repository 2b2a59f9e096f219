// The source pane's two followers of the text area: the coloured overlay and the line gutter,
// plus the editor line height that turns a line index into a scroll position. Both follow an
// edit by touching only what it changed: the overlay the rows of the changed lines, the gutter
// the numbers at its end. Rows and numbers sit in chunks, so the engine's layout of a change
// walks the chunks and one chunk's children instead of every line's.
import { editorFontSize } from '../workspace/extension-points';
import { page } from '../workspace/page';
import { syncPreviewScroll } from '../render/preview';
import { LineTracker } from './line-changes';
import { OverlayLines } from './overlay-lines';
import { CHUNK_CLASS, ChunkedRows } from './row-chunks';

/** Lines of the source text as the gutter numbers them: an empty text still has one. */
export function gutterLineCount(text: string): number {
  let count = 1;
  for (let i = text.indexOf('\n'); i !== -1; i = text.indexOf('\n', i + 1)) count++;
  return count;
}

/** Numbers per gutter chunk: numbers only come and go at the end, so every chunk but the last is full. */
export const GUTTER_CHUNK = 128;

function numberSpans(first: number, last: number): string {
  let out = '';
  for (let n = first; n <= last; n++) out += `<span>${n}</span>`;
  return out;
}

/** The chunks of number spans `first` to `last`, inclusive; `first` begins a chunk. */
export function gutterMarkup(last: number, first = 1): string {
  let out = '';
  for (let start = first; start <= last; start += GUTTER_CHUNK) {
    out += `<div class="${CHUNK_CLASS}">${numberSpans(start, Math.min(last, start + GUTTER_CHUNK - 1))}</div>`;
  }
  return out;
}

interface OverlayState {
  code: HTMLElement;
  lines: OverlayLines;
  rows: ChunkedRows;
}

let overlay: OverlayState | null = null;

function rebuildOverlay(code: HTMLElement, lines: OverlayLines): void {
  const rows = new ChunkedRows(code);
  rows.reset(lines.rows());
  overlay = { code, lines, rows };
}

/** Re-colours the lines the last edit changed: their rows, and the rows after them only when a fence flipped. */
export function refreshHighlight(): void {
  const { source, sourceHighlightCode } = page();
  const text = source.value;
  const state = overlay;
  // A new page, or rows replaced behind our back: start over.
  if (state === null || state.code !== sourceHighlightCode || !state.rows.intact) {
    const lines = new OverlayLines();
    lines.update(text);
    rebuildOverlay(sourceHighlightCode, lines);
    return;
  }
  const shown = state.rows.rowCount;
  const splice = state.lines.update(text);
  if (splice === null) return;
  // Most rows replaced (another document shown): one innerHTML costs no more than the splice.
  if (splice.deleteCount > shown / 2 || splice.rows.length > state.lines.lineCount / 2) {
    state.rows.reset(state.lines.rows());
  } else {
    state.rows.splice(splice.start, splice.deleteCount, splice.rows);
  }
}

interface GutterState {
  inner: HTMLElement;
  lines: LineTracker;
}

let gutter: GutterState | null = null;

/** Adds or removes numbers at the end when the number of lines changed. */
export function refreshGutter(): void {
  const { source, gutterInner } = page();
  const state = gutter;
  const shown = state === null ? 0 : state.lines.lineCount;
  // Numbers are only appended or cut at the end, so the last one tells whether they are intact.
  if (state === null || state.inner !== gutterInner || gutterInner.lastElementChild?.lastElementChild?.textContent !== String(shown)) {
    const lines = new LineTracker();
    lines.update(source.value);
    gutterInner.innerHTML = gutterMarkup(lines.lineCount);
    gutter = { inner: gutterInner, lines };
    return;
  }
  state.lines.update(source.value);
  const count = state.lines.lineCount;
  if (count > shown) {
    // Fill the last chunk, then add chunks.
    const filled = Math.min(count, Math.ceil(shown / GUTTER_CHUNK) * GUTTER_CHUNK);
    if (filled > shown) gutterInner.lastElementChild!.insertAdjacentHTML('beforeend', numberSpans(shown + 1, filled));
    if (count > filled) gutterInner.insertAdjacentHTML('beforeend', gutterMarkup(count, filled + 1));
  } else if (count < shown / 2) {
    gutterInner.innerHTML = gutterMarkup(count);
  } else {
    for (let n = shown; n > count; ) {
      const chunk = gutterInner.lastElementChild!;
      const chunkFirst = Math.floor((n - 1) / GUTTER_CHUNK) * GUTTER_CHUNK + 1;
      if (chunkFirst > count) {
        chunk.remove();
        n = chunkFirst - 1;
      } else {
        chunk.lastElementChild!.remove();
        n--;
      }
    }
  }
}

/** Forgets the overlay and the gutter, so the next refresh of each builds it from scratch. */
export function resetSourcePane(): void {
  overlay = null;
  gutter = null;
}

const LEADING_NUMBER = /^\s*([+-]?(?:\d+\.?\d*|\.\d+))/;

/** The line-height factor from the style variable's leading number, 1.6 when unusable. */
export function lineHeightFactor(value: string): number {
  const match = LEADING_NUMBER.exec(value);
  const factor = match ? Number(match[1]) : NaN;
  return Number.isFinite(factor) && factor > 0 ? factor : 1.6;
}

/** Pixels between two logical source lines (wrapping and padding not counted). */
export function editorLineHeight(): number {
  const value = getComputedStyle(document.documentElement).getPropertyValue('--editor-line-height');
  return editorFontSize() * lineHeightFactor(value);
}

/** Keeps the overlay and the numbers in step with the text area, then the preview. */
export function onSourceScroll(): void {
  const { source, sourceHighlight, gutterInner } = page();
  sourceHighlight.scrollTop = source.scrollTop;
  sourceHighlight.scrollLeft = source.scrollLeft;
  gutterInner.style.transform = `translateY(${-source.scrollTop}px)`;
  syncPreviewScroll();
}
