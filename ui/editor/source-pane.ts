// The source pane's two followers of the text area: the coloured overlay and the line gutter,
// plus the editor line height that turns a line index into a scroll position. Both follow an
// edit by touching only what it changed: the overlay the rows of the changed lines, the gutter
// the numbers at its end.
import { editorFontSize } from '../workspace/extension-points';
import { page } from '../workspace/page';
import { syncPreviewScroll } from '../render/preview';
import { spliceItems } from './line-arrays';
import { LineTracker } from './line-changes';
import { OverlayLines, type RowSplice } from './overlay-lines';

/** Lines of the source text as the gutter numbers them: an empty text still has one. */
export function gutterLineCount(text: string): number {
  let count = 1;
  for (let i = text.indexOf('\n'); i !== -1; i = text.indexOf('\n', i + 1)) count++;
  return count;
}

/** Number spans `first` to `last`, inclusive. */
export function gutterMarkup(last: number, first = 1): string {
  const parts: string[] = [];
  for (let n = first; n <= last; n++) parts.push(`<span>${n}</span>`);
  return parts.join('');
}

interface OverlayState {
  code: HTMLElement;
  lines: OverlayLines;
  /** The row elements in line order, so a row is found without walking its siblings. */
  rows: Element[];
}

let overlay: OverlayState | null = null;

function rebuildOverlay(code: HTMLElement, lines: OverlayLines): void {
  code.innerHTML = lines.rows();
  overlay = { code, lines, rows: Array.from(code.children) };
}

function removeRows(rows: readonly Element[], start: number, count: number): void {
  for (let i = start; i < start + count; i++) rows[i].remove();
}

function spliceRows(state: OverlayState, splice: RowSplice): void {
  const { code, rows } = state;
  const { start, deleteCount, rowCount } = splice;
  removeRows(rows, start, deleteCount);
  const before = start > 0 ? rows[start - 1] : null;
  if (before) before.insertAdjacentHTML('afterend', splice.rows);
  else code.insertAdjacentHTML('afterbegin', splice.rows);
  const added: Element[] = [];
  let row = before ? before.nextElementSibling : code.firstElementChild;
  while (added.length < rowCount && row !== null) {
    added.push(row);
    row = row.nextElementSibling;
  }
  spliceItems(rows, start, deleteCount, added);
}

/** Re-colours the lines the last edit changed: their rows, and the rows after them only when a fence flipped. */
export function refreshHighlight(): void {
  const { source, sourceHighlightCode } = page();
  const text = source.value;
  const state = overlay;
  // A new page, or rows replaced behind our back: start over.
  if (state === null || state.code !== sourceHighlightCode || sourceHighlightCode.lastElementChild !== state.rows[state.rows.length - 1]) {
    const lines = new OverlayLines();
    lines.update(text);
    rebuildOverlay(sourceHighlightCode, lines);
    return;
  }
  const splice = state.lines.update(text);
  if (splice === null) return;
  // Most rows replaced (another document shown): one innerHTML costs no more than the splice.
  if (splice.deleteCount > state.rows.length / 2 || splice.rowCount > state.lines.lineCount / 2) {
    rebuildOverlay(sourceHighlightCode, state.lines);
  } else {
    spliceRows(state, splice);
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
  if (state === null || state.inner !== gutterInner || gutterInner.lastElementChild?.textContent !== String(shown)) {
    const lines = new LineTracker();
    lines.update(source.value);
    gutterInner.innerHTML = gutterMarkup(lines.lineCount);
    gutter = { inner: gutterInner, lines };
    return;
  }
  state.lines.update(source.value);
  const count = state.lines.lineCount;
  if (count > shown) {
    gutterInner.insertAdjacentHTML('beforeend', gutterMarkup(count, shown + 1));
  } else if (count < shown / 2) {
    gutterInner.innerHTML = gutterMarkup(count);
  } else {
    for (let n = shown; n > count; n--) gutterInner.lastElementChild!.remove();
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
