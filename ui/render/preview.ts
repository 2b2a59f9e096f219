// The live preview: the source rendered into #preview, and its scroll following the source.
// After an edit only the top-level blocks it touched are parsed, rendered and replaced; what
// #preview holds is always what rendering the whole text would give.
import { LineTracker, type LineChange } from '../editor/line-changes';
import { sourceDoc, sourceScroller, sourceText } from '../editor/source-text';
import { localFileAddress } from '../host';
import { page } from '../workspace/page';
import { createMarkdownRenderer, type MarkdownRenderer } from './markdown';
import { replacesMost, spliceBlocks, unchangedEnds, type Block } from './preview-blocks';

let renderer: MarkdownRenderer | null = null;

interface ShownBlock extends Block {
  /** The element the block became; the line feed after it belongs to the block too. */
  element: Element;
}

interface Shown {
  preview: HTMLElement;
  blocks: ShownBlock[];
  hasReferences: boolean;
}

// What #preview shows, block by block, for the text the tracker holds; null when unknown.
let shown: Shown | null = null;
let tracker = new LineTracker();

/** Builds the renderer; start-up does this once, before anything is shown. */
export function buildPreviewRenderer(): void {
  renderer ??= createMarkdownRenderer();
}

/** Forgets what the preview shows, so that the next render rebuilds it whole. */
export function resetPreview(): void {
  shown = null;
  tracker = new LineTracker();
}

export function renderPreview(): void {
  buildPreviewRenderer();
  const { preview } = page();
  const oldLineCount = tracker.lineCount;
  const change = tracker.update(sourceDoc());
  if (shown !== null && shown.preview === preview) {
    if (change === null) return;
    if (!shown.hasReferences && !replacesMost(change, oldLineCount, tracker.lineCount) && patch(shown, change)) return;
  }
  rebuild(preview, sourceText());
}

function rebuild(preview: HTMLElement, text: string): void {
  const parsed = renderer!.parseBlocks(text, localFileAddress);
  const blocks: Block[] = parsed.starts.map((start, i) => ({ start, html: parsed.html(i) }));
  preview.innerHTML = blocks.map((block) => block.html).join('');
  const elements = blockElements(preview, blocks.length);
  // Line numbers only mean the same to the parser and to the tracker without carriage returns.
  shown =
    elements === null || text.includes('\r')
      ? null
      : {
          preview,
          blocks: blocks.map((block, i) => ({ ...block, element: elements[i] })),
          hasReferences: parsed.hasReferences,
        };
}

/** Replaces the blocks an edit touched; false when only a rebuild can show the new text. */
function patch(state: Shown, change: LineChange): boolean {
  const starts = state.blocks.map((block) => block.start);
  const splice = spliceBlocks(starts, change, tracker, (text) => renderer!.parseBlocks(text, localFileAddress));
  if (splice === null) return false;

  const old = state.blocks.slice(splice.from, splice.to);
  const { head, tail } = unchangedEnds(old, splice.blocks);
  const added = splice.blocks.slice(head, splice.blocks.length - tail);
  // Parsed under an element like #preview, the HTML becomes what it would inside #preview.
  const holder = state.preview.ownerDocument.createElement(state.preview.localName);
  holder.innerHTML = added.map((block) => block.html).join('');
  const elements = blockElements(holder, added.length);
  if (elements === null) return false;

  for (const block of old.slice(head, old.length - tail)) {
    block.element.nextSibling!.remove();
    block.element.remove();
  }
  const fragment = state.preview.ownerDocument.createDocumentFragment();
  while (holder.firstChild !== null) fragment.appendChild(holder.firstChild);
  state.preview.insertBefore(fragment, state.blocks[splice.to - tail]?.element ?? null);

  const kept = (block: ShownBlock, i: number): ShownBlock => ({ ...block, start: splice.blocks[i].start });
  const middle = [
    ...old.slice(0, head).map((block, i) => kept(block, i)),
    ...added.map((block, i) => ({ ...block, element: elements[i] })),
    ...old.slice(old.length - tail).map((block, i) => kept(block, splice.blocks.length - tail + i)),
  ];
  const after = state.blocks.slice(splice.to);
  for (const block of after) block.start += splice.shift;
  state.blocks = state.blocks.slice(0, splice.from).concat(middle, after);
  return true;
}

/**
 * The element each of `count` blocks became under `parent`, when each became exactly one element
 * and its line feed, as the renderer's output does; null for anything else.
 */
function blockElements(parent: Node, count: number): Element[] | null {
  const elements: Element[] = [];
  let node = parent.firstChild;
  for (let i = 0; i < count; i++) {
    const feed = node?.nextSibling ?? null;
    if (node === null || node.nodeType !== Node.ELEMENT_NODE) return null;
    if (feed === null || feed.nodeType !== Node.TEXT_NODE || (feed as Text).data !== '\n') return null;
    elements.push(node as Element);
    node = feed.nextSibling;
  }
  return node === null ? elements : null;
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
  const { previewPane } = page();
  const top = proportionalScrollTop(sourceScroller(), previewPane);
  if (top !== null) previewPane.scrollTop = top;
}
