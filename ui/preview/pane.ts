// The live preview: the source rendered into #preview, and its scroll following the source.
// A long document is never rendered whole: the model outlines its top-level blocks, a step at a
// time, and the view draws only those near the pane's view, made from their own lines. After an
// edit only the blocks around the changed lines are outlined again, and only drawn blocks whose
// HTML changed are replaced. The blocks' HTML in order is what rendering the whole text gives.
// Every open document keeps its own model, so a tab shown again carries on where it was.
import type { Text } from '@codemirror/state';
import { LineTracker } from '../markdown/line-changes';
import { followWhileHidden, showSourceLineAtTop, sourceDoc, sourceScroller, sourceTopLine } from '../source/text';
import { localFileAddress } from '../host';
import { surroundings, type ShownDocument } from '../source/surroundings';
import { page } from '../page';
import { folderOf } from '../paths';
import { createMarkdownRenderer, type MarkdownRenderer } from '../markdown/renderer';
import { PreviewModel, type ModelLines } from './model';
import { PreviewView, type PreviewLayout } from './view';

let renderer: MarkdownRenderer | null = null;
let view: PreviewView | null = null;
/** The source's scroll top set to follow the preview, whose scroll event is not followed back. */
let followedSourceTop: number | null = null;
let outlineTimer: ReturnType<typeof setTimeout> | null = null;
let syncDrawTimer: ReturnType<typeof setTimeout> | null = null;
let scrollEndTimer: ReturnType<typeof setTimeout> | null = null;
/** A scroll of the pane has ended when no scroll event came for this long (milliseconds). */
const SCROLL_END_MS = 120;

/** A document's text as the preview last read it, and its model: outline, heights, drawn nodes. */
interface DocumentPreview {
  tracker: LineTracker;
  model: PreviewModel | null;
}

// Each document keeps its model, so showing it again neither outlines it from the top nor
// loads its drawn pictures again.
let previews = new WeakMap<object, DocumentPreview>();

/** The layout the view reads and writes: the pane's, unless a test supplies one. */
export interface PaneLayout extends PreviewLayout {
  /** The pane scrolled by itself: its scroll top is read again. */
  noteScroll(): void;
  /** The pane changed size. */
  noteResize(): void;
  /** Whether this scroll event is the view's own placement of the pane. */
  placedHere(): boolean;
}

let makeLayout: (pane: HTMLElement) => PaneLayout = paneLayout;
let layout: PaneLayout | null = null;

/** Lets a test stand in for the engine's layout, which jsdom does not do. */
export function usePreviewLayout(make: ((pane: HTMLElement) => PaneLayout) | null): void {
  makeLayout = make ?? paneLayout;
  resetPreview();
}

/** Builds the renderer; start-up does this once, before anything is shown. */
export function buildPreviewRenderer(): void {
  renderer ??= createMarkdownRenderer();
}

/** Forgets what the preview shows, so that the next render rebuilds it whole. */
export function resetPreview(): void {
  view = null;
  previews = new WeakMap();
  if (outlineTimer !== null) clearTimeout(outlineTimer);
  outlineTimer = null;
  if (syncDrawTimer !== null) clearTimeout(syncDrawTimer);
  syncDrawTimer = null;
  if (scrollEndTimer !== null) clearTimeout(scrollEndTimer);
  scrollEndTimer = null;
}

function previewOf(owner: object): DocumentPreview {
  let shown = previews.get(owner);
  if (shown === undefined) {
    shown = { tracker: new LineTracker(), model: null };
    previews.set(owner, shown);
  }
  return shown;
}

function folderOfDocument(doc: ShownDocument): string | null {
  return doc.path === null ? null : folderOf(doc.path);
}

export function renderPreview(): void {
  buildPreviewRenderer();
  const { preview, previewPane } = page();
  // Kept per document, as the source pane shows it.
  const owner = surroundings().shownDocument();
  const shown = previewOf(owner);
  const before = shown.tracker.document;
  const change = shown.tracker.update(sourceDoc());
  if (shown.model === null) shown.model = new PreviewModel(renderer!, shown.tracker, localFileAddress, () => folderOfDocument(owner));
  else if (change !== null) shown.model.applyChange(change, linesOf(before));
  if (view === null || view.preview !== preview || view.model !== shown.model) {
    if (view === null || view.preview !== preview) {
      layout = makeLayout(previewPane);
      follow(previewPane);
    }
    view = new PreviewView(preview, shown.model, layout!);
  } else if (change === null) {
    return;
  }
  // An edit is drawn where the view stands, not by a scroll under way.
  view.releaseScroll();
  view.update({ kind: 'anchor' }, true);
  scheduleOutline();
}

/** Brings the block of source line `line` (from 0) to the top of the preview, as an outline jump does. */
export function revealPreviewLine(line: number): void {
  if (view === null || view.preview !== page().preview) return;
  view.revealLine(line);
  scheduleOutline();
}

/** The source line (from 0, with a share of the next) at the top of the preview; null when it is drawn whole or not shown. */
export function previewTopLine(): number | null {
  return view !== null && view.preview === page().preview ? view.topLine() : null;
}

/** Outlines the rest of the document now and draws: what a test reads then is final. */
export function completePreview(): void {
  if (view === null) return;
  view.releaseScroll();
  view.model.outlineAll();
  view.update({ kind: 'anchor' }, true);
}

/** The HTML of each block of the document, in order (rendered now, block by block). */
export function previewBlocksHtml(): string[] {
  if (view === null) return [];
  const { model } = view;
  return model.blocks.map((_, i) => model.htmlOf(i));
}

/**
 * What each drawn block should show, from the model: its HTML, or for a block drawn in pieces its
 * opening, the drawn pieces and its closing; and for those, whether all its pieces give its HTML.
 */
export function drawnBlocksHtml(): { html: string; piecesExact: boolean }[] {
  if (view === null) return [];
  const { model } = view;
  const shown = view;
  return view.drawnBlocks().map((block) => {
    const index = model.blocks.indexOf(block);
    const range = shown.drawnPieces(block);
    const pieces = model.piecesOf(index);
    if (range === null || pieces === null) return { html: model.htmlOf(index), piecesExact: range === null };
    const all = pieces.weights.map((_, k) => pieces.html(k));
    return {
      html: pieces.open + all.slice(range[0], range[1]).join('') + pieces.close,
      piecesExact: pieces.open + all.join('') + pieces.close === model.htmlOf(index),
    };
  });
}

/** Ends the user's scroll of the pane now, as the pause after it does. */
export function endPreviewScroll(): void {
  if (scrollEndTimer !== null) clearTimeout(scrollEndTimer);
  scrollEndTimer = null;
  view?.releaseScroll();
}

/** Outlines one step further and draws, as the background work does. */
export function previewStep(): void {
  if (view === null) return;
  const version = view.model.referencesVersion;
  view.model.step();
  view.refreshBelow();
  view.update({ kind: 'anchor' }, view.model.referencesVersion !== version);
}

/** The drawn blocks' indices, first and past the last. */
export function drawnBlockRange(): [number, number] {
  if (view === null) return [0, 0];
  const drawn = view.drawnBlocks();
  if (drawn.length === 0) return [0, 0];
  const first = view.model.blocks.indexOf(drawn[0]);
  return [first, first + drawn.length];
}

/** Whether the outline still has lines to read. */
export function previewPending(): boolean {
  return view !== null && !view.model.complete;
}

// Outlining the rest goes on in short tasks, so that nothing waits long for it.
const OUTLINE_SLICE = 12;

function drawSyncLater(): void {
  if (syncDrawTimer !== null) return;
  syncDrawTimer = setTimeout(() => {
    syncDrawTimer = null;
    syncPreviewScroll(true);
  }, 0);
}

function scheduleOutline(): void {
  if (outlineTimer !== null || view === null || view.model.complete) return;
  outlineTimer = setTimeout(outlineInBackground, 0);
}

function outlineInBackground(): void {
  outlineTimer = null;
  const shown = view;
  if (shown === null || shown.preview !== page().preview) return;
  const version = shown.model.referencesVersion;
  const started = performance.now();
  while (shown.model.step() && performance.now() - started < OUTLINE_SLICE);
  shown.refreshBelow();
  // A view waiting for blocks the outline has not reached is left alone: measuring it would only
  // move the estimates, and each move costs the engine a layout and a paint of the pane (about
  // 40 ms a step beside 10 MB of source).
  if (shown.model.referencesVersion === version && shown.beyondOutline()) {
    scheduleOutline();
    return;
  }
  // New references may change how drawn blocks read; the view may be waiting for its blocks,
  // outlined towards them in this task's share.
  shown.update({ kind: 'anchor' }, shown.model.referencesVersion !== version, false, started + 2 * OUTLINE_SLICE);
  scheduleOutline();
}

const followed = new WeakSet<HTMLElement>();

/** Draws as the pane scrolls by itself or changes size. */
function follow(pane: HTMLElement): void {
  if (followed.has(pane)) return;
  followed.add(pane);
  // A click gives the pane the keys (Page Down, arrows, Home, End): without the focus the engine
  // scrolls from the node the click pressed, gone once its block is no longer drawn.
  pane.tabIndex = -1;
  pane.addEventListener('scroll', () => {
    if (layout === null || view === null) return;
    if (layout.placedHere()) return;
    layout.noteScroll();
    view.holdScroll();
    view.update({ kind: 'anchor' }, false);
    if (scrollEndTimer !== null) clearTimeout(scrollEndTimer);
    scrollEndTimer = setTimeout(endPreviewScroll, SCROLL_END_MS);
    scheduleOutline();
    // Scrolled by the user: the source follows, block to block, when it is shown.
    const line = view.topLine();
    if (line === null) return;
    if (sourceScroller().clientHeight > 0) followedSourceTop = showSourceLineAtTop(line);
    else followWhileHidden(line);
  });
  if (typeof ResizeObserver === 'undefined') return;
  let width = -1;
  let height = -1;
  new ResizeObserver((entries) => {
    const box = entries.at(-1)!.contentRect;
    if (layout === null || view === null) return;
    // A fraction of a pixel is no resize: drawing for it can move the pane by another fraction,
    // which the engine reports as a resize loop.
    const [w, h] = [Math.round(box.width), Math.round(box.height)];
    if (w === width && h === height) return;
    height = h;
    layout.noteResize();
    // Another width wraps every block differently: the heights measured so far no longer hold.
    if (width !== -1 && w !== width) view.model.forgetHeights();
    width = w;
    view.update({ kind: 'anchor' }, true);
  }).observe(pane);
}

/** The pane's layout: its scroll top and height kept from the last read, so asking costs nothing. */
function paneLayout(pane: HTMLElement): PaneLayout {
  let top = pane.scrollTop;
  let height = pane.clientHeight;
  let placed = -1;
  return {
    view: () => ({ top, height }),
    measure(origin, elements) {
      const paneTop = pane.getBoundingClientRect().top + pane.clientTop;
      top = pane.scrollTop;
      height = pane.clientHeight;
      const originTop = origin.getBoundingClientRect().top;
      return { origin: originTop - paneTop + top, tops: elements.map((el) => el.getBoundingClientRect().top - originTop) };
    },
    scrollTo(target) {
      pane.scrollTop = target;
      top = pane.scrollTop;
      placed = top;
    },
    noteScroll() {
      top = pane.scrollTop;
    },
    noteResize() {
      height = pane.clientHeight;
    },
    placedHere() {
      // One scroll event follows each placement; the next one is the user's again.
      const here = Math.abs(pane.scrollTop - placed) < 1;
      placed = -1;
      return here;
    },
  };
}

/** A document's lines, as the model reads them. */
function linesOf(doc: Text): ModelLines {
  return {
    lineCount: doc.lines,
    slice: (from, to) => (to <= from ? '' : doc.sliceString(doc.line(from + 1).from, doc.line(to).to)),
    offsetOfLine: (index) => (index >= doc.lines ? doc.length : doc.line(index + 1).from),
  };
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

/**
 * Follows the source's scroll. Blocks the preview has to draw for it are drawn right after the
 * frame, at the source's position then: a far jump, as to a found word, would otherwise add the
 * preview's drawing to the source's own frame (in a paragraph of formulas, both took hundreds of
 * milliseconds).
 */
export function syncPreviewScroll(drawNow = false): void {
  const { previewPane } = page();
  const source = sourceScroller();
  // The source's own scroll that the preview asked for is not followed back.
  if (followedSourceTop !== null && Math.abs(source.scrollTop - followedSourceTop) < 1) {
    followedSourceTop = null;
    return;
  }
  followedSourceTop = null;
  if (view !== null && view.preview === page().preview) {
    const range = source.scrollHeight - source.clientHeight;
    if (range <= 0) return;
    const ratio = source.scrollTop / range;
    // Block to block in the middle; at either end, the end.
    const line = ratio <= 0 || ratio >= 1 ? null : sourceTopLine();
    if (view.whole) {
      const top = line === null ? proportionalScrollTop(source, previewPane) : null;
      if (line !== null) view.showLineAtTop(line, ratio);
      else if (top !== null) layout?.scrollTo(top);
      return;
    }
    const drawn = line === null ? view.update({ kind: 'ratio', ratio }, false, !drawNow) : view.showLineAtTop(line, ratio, !drawNow);
    if (!drawn) drawSyncLater();
    scheduleOutline();
    return;
  }
  const top = proportionalScrollTop(source, previewPane);
  if (top !== null) previewPane.scrollTop = top;
}
