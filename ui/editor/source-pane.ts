// The source pane's two followers of the text area: the coloured overlay and the line gutter,
// plus the editor line height that turns a line index into a scroll position.
import { editorFontSize } from '../workspace/extension-points';
import { page } from '../workspace/page';
import { syncPreviewScroll } from '../render/preview';
import { highlightSource } from './highlight';

/** Lines of the source text as the gutter numbers them: an empty text still has one. */
export function gutterLineCount(text: string): number {
  let count = 1;
  for (let i = text.indexOf('\n'); i !== -1; i = text.indexOf('\n', i + 1)) count++;
  return count;
}

export function gutterMarkup(count: number): string {
  const parts: string[] = new Array(count);
  for (let n = 1; n <= count; n++) parts[n - 1] = `<span>${n}</span>`;
  return parts.join('');
}

export function refreshHighlight(): void {
  const { source, sourceHighlightCode } = page();
  sourceHighlightCode.innerHTML = highlightSource(source.value);
}

export function refreshGutter(): void {
  const { source, gutterInner } = page();
  gutterInner.innerHTML = gutterMarkup(gutterLineCount(source.value));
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
