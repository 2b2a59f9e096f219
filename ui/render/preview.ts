// The live preview: the whole source rendered into #preview, and its scroll following the source.
import { localFileAddress } from '../host';
import { page } from '../workspace/page';
import { createMarkdownRenderer, type MarkdownRenderer } from './markdown';

let renderer: MarkdownRenderer | null = null;

/** Builds the renderer; start-up does this once, before anything is shown. */
export function buildPreviewRenderer(): void {
  renderer ??= createMarkdownRenderer();
}

export function renderPreview(): void {
  buildPreviewRenderer();
  const { source, preview } = page();
  preview.innerHTML = renderer!.render(source.value, localFileAddress);
}

export interface ScrollBox {
  scrollTop: number;
  scrollHeight: number;
  clientHeight: number;
}

/** The preview's scroll top for the source's position, or null when either side cannot scroll. */
export function proportionalScrollTop(source: ScrollBox, preview: ScrollBox): number | null {
  const sourceRange = source.scrollHeight - source.clientHeight;
  const previewRange = preview.scrollHeight - preview.clientHeight;
  if (sourceRange <= 0 || previewRange <= 0) return null;
  return (source.scrollTop / sourceRange) * previewRange;
}

export function syncPreviewScroll(): void {
  const { source, previewPane } = page();
  const top = proportionalScrollTop(source, previewPane);
  if (top !== null) previewPane.scrollTop = top;
}
