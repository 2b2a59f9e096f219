// Top-level blocks of the rich-text editor far from the view are drawn as empty boxes of an
// estimated height, and drawn for real when they come within reach of the view: laying out every
// block of a long document held the page for seconds on entry. The document itself is whole in
// the editor's state, so selection, typing, undo and the Markdown do not depend on what is drawn.
// A block is always drawn while the selection or an edit touches it, and so are the blocks on
// either side of the selection (the arrow keys would otherwise select an empty box whole). Blocks
// drawn once and left far behind by scrolling are empty boxes again, of the height they had:
// after reading through a 1 MB document every block was drawn, and a keystroke took 0.4 s.
// Of empty boxes side by side only the first and last are laid out, the first as tall as all but the last.
// Ctrl+Home and Ctrl+End are ours, as the engine's stop at the first empty box.
// Display formulas keep their own view, which waits in the same way before typesetting.
import type { Node } from '@milkdown/prose/model';
import { Plugin, PluginKey, Selection, TextSelection, type EditorState, type Transaction } from '@milkdown/prose/state';
import { Decoration, DecorationSet, type EditorView, type NodeView } from '@milkdown/prose/view';
import { isLoadStep } from './load-step';
import { drawnAsSchema, patchMarkup } from './markup';
import { boxOf, goneFromRun, joinRun, leaveRun, settleRuns } from './placeholder-runs';
import { blockAt, blockIndex, topLevelStarts, touchedBlockStarts } from './touched-blocks';

/** How far outside the view, in pixels, blocks are drawn ahead of scrolling. */
const AHEAD_PX = 1000;
/**
 * How far outside the view, in pixels, drawn blocks stay drawn: beyond the reach of drawing, so
 * that scrolling back a little draws nothing again, and no further, as every drawn block adds to
 * the cost of a keystroke.
 */
const KEPT_PX = 1800;
/** How much of the document's start, by estimated height, is drawn on a load. */
const FIRST_DRAWN_PX = 4000;
export const DEFERRED_CLASS = 'deferred-block';

interface DrawnSpec {
  drawn: true;
}
const drawnSpec: DrawnSpec = { drawn: true };
const key = new PluginKey<DecorationSet>('velumen-deferred-blocks');

/** What a transaction asks of the blocks: which to draw, and which to draw as empty boxes again. */
interface Asked {
  draw: readonly number[];
  forget: readonly number[];
}

// The height a block had when it was last drawn, so its box takes its place exactly.
const drawnHeights = new WeakMap<Node, number>();
const heightOf = (node: Node) => drawnHeights.get(node) ?? estimatedHeight(node);

/** A rough height of a block in pixels: enough to keep the scroll bar's size near the truth. */
export function estimatedHeight(node: Node): number {
  const name = node.type.name;
  if (name === 'code_block') return 24 + 20 * (node.textContent.split('\n').length);
  if (name === 'table') return 16 + 38 * node.childCount;
  if (name === 'hr') return 34;
  const lines = Math.ceil(node.content.size / 70) + (node.isTextblock ? 0 : node.childCount);
  return 20 + 26 * Math.max(1, lines);
}

const isDrawnSpec = (spec: unknown) => (spec as Partial<DrawnSpec>).drawn === true;
const isDrawn = (decorations: readonly Decoration[]) => decorations.some((d) => isDrawnSpec(d.spec));

/** The elements standing in for blocks not drawn yet, with their blocks' positions. */
const waiting = new Map<Element, () => number | undefined>();
/** The elements of drawn top-level blocks, with their blocks' positions. */
const drawnElements = new Map<Element, () => number | undefined>();

/**
 * True when a top-level block of `doc` starts at `pos`. Asking each of a long document's blocks
 * for its depth made a load quadratic (about 0.8 s of node views at 1 MB); a nested block never
 * starts where a top-level one does.
 */
export function isTopLevelStart(doc: Node, pos: number | undefined): boolean {
  return pos !== undefined && blockAt(doc, pos) !== null;
}

/**
 * True for a top-level block not marked drawn: its view draws an empty box for now. Whether the
 * block is top-level is asked once, as its view is made: a view never changes parents.
 */
export function isWaiting(topLevel: boolean, decorations: readonly Decoration[]): boolean {
  return topLevel && !isDrawn(decorations);
}

/** An element whose block is drawn once the view comes near it; until `drawnAt` is called for it. */
export function waitAt(element: HTMLElement, node: Node, getPos: () => number | undefined): void {
  joinRun(element, heightOf(node));
  drawnElements.delete(element);
  waiting.set(element, getPos);
}

/** The element of a top-level block is drawn now. */
export function drawnAt(element: HTMLElement, getPos: () => number | undefined): void {
  leaveRun(element);
  element.style.height = '';
  waiting.delete(element);
  drawnElements.set(element, getPos);
}

/** The element's view is gone. */
export function goneAt(element: HTMLElement): void {
  goneFromRun(element);
  waiting.delete(element);
  drawnElements.delete(element);
}

function withDrawn(set: DecorationSet, doc: Node, starts: Iterable<number>): DecorationSet {
  const added: Decoration[] = [];
  const seen = new Set<number>();
  for (const start of starts) {
    if (seen.has(start)) continue;
    seen.add(start);
    const node = blockAt(doc, start);
    if (!node) continue;
    const end = start + node.nodeSize;
    if (set.find(start, end, isDrawnSpec).some((d) => d.from === start)) continue;
    added.push(Decoration.node(start, end, {}, drawnSpec));
  }
  return added.length ? set.add(doc, added) : set;
}

/** The blocks of the document's start, up to the first drawn height. */
function firstBlocks(doc: Node): number[] {
  const starts: number[] = [];
  let height = 0;
  doc.forEach((node, offset) => {
    if (height > FIRST_DRAWN_PX) return;
    starts.push(offset);
    height += estimatedHeight(node);
  });
  return starts;
}

/** The drawn blocks at the given starts, but those of the selection, as empty boxes again. */
function withoutDrawn(set: DecorationSet, state: EditorState, starts: readonly number[]): DecorationSet {
  const kept = new Set(selectionBlocks(state));
  const gone: Decoration[] = [];
  for (const start of starts) {
    const node = kept.has(start) ? null : blockAt(state.doc, start);
    if (node) gone.push(...set.find(start, start + node.nodeSize, isDrawnSpec).filter((d) => d.from === start));
  }
  return gone.length ? set.remove(gone) : set;
}

/** The blocks a transaction changed or put the selection in, and those beside the selection. */
function touchedBlocks(tr: Transaction, state: EditorState): number[] {
  return [...touchedBlockStarts([tr], state.doc), ...selectionBlocks(state)];
}

/** The blocks of the selection's ends and those beside them. */
function selectionBlocks(state: EditorState): number[] {
  const starts: number[] = [];
  const all = topLevelStarts(state.doc);
  for (const pos of [state.selection.from, state.selection.to]) {
    const index = blockIndex(state.doc, pos);
    starts.push(...all.slice(Math.max(0, index - 1), index + 2));
  }
  return starts;
}

class PlaceholderView implements NodeView {
  readonly dom: HTMLElement;
  constructor(
    private node: Node,
    getPos: () => number | undefined,
  ) {
    this.dom = document.createElement('div');
    this.dom.className = DEFERRED_CLASS;
    waitAt(this.dom, node, getPos);
  }
  update(node: Node, decorations: readonly Decoration[]): boolean {
    if (isDrawn(decorations) || node.type !== this.node.type) return false;
    this.node = node;
    joinRun(this.dom, heightOf(node));
    return true;
  }
  ignoreMutation(): boolean {
    return true;
  }
  destroy(): void {
    goneAt(this.dom);
  }
}

/** The marks of the drawn top-level blocks (each spans its block); null in an editor without them. */
export function drawnBlockMarks(state: EditorState): DecorationSet | null {
  return key.getState(state) ?? null;
}

const ask = (view: EditorView, asked: Asked) => view.dispatch(view.state.tr.setMeta(key, asked).setMeta('addToHistory', false));

/** Draws the top-level blocks that start at the given positions; never an edit of the document. */
export function drawBlocks(view: EditorView, starts: readonly number[]): void {
  ask(view, { draw: starts, forget: [] });
}

/**
 * Draws the top-level blocks that start at the given positions as empty boxes again, each of the
 * height given with it; never the blocks of the selection, never an edit of the document.
 */
export function forgetBlocks(view: EditorView, blocks: readonly (readonly [number, number])[]): void {
  ask(view, { draw: [], forget: rememberHeights(view, blocks) });
}

/** Keeps the heights the blocks at the given starts have now; answers the starts. */
function rememberHeights(view: EditorView, blocks: readonly (readonly [number, number])[]): number[] {
  for (const [start, height] of blocks) {
    const node = blockAt(view.state.doc, start);
    if (node) drawnHeights.set(node, height);
  }
  return blocks.map(([start]) => start);
}

/**
 * The node views of the given block types: a top-level block is drawn as the schema draws it once
 * it is marked drawn, and is an empty box of its estimated height before.
 */
export function deferredBlocksPlugin(typeNames: readonly string[], scroller: (view: EditorView) => HTMLElement | null): Plugin<DecorationSet> {
  const viewFor = (node: Node, view: EditorView, getPos: () => number | undefined, decorations: readonly Decoration[]) => {
    const topLevel = isTopLevelStart(view.state.doc, getPos());
    if (isWaiting(topLevel, decorations)) return new PlaceholderView(node, getPos);
    // The schema's element; it is drawn again when it stops being drawn here.
    const { dom, contentDOM } = drawnAsSchema(node);
    if (topLevel) drawnAt(dom, getPos);
    let current = node;
    return {
      dom,
      contentDOM,
      update: (next: Node, nextDecorations: readonly Decoration[]) => {
        if (next.type !== current.type) return false;
        if (topLevel && !isDrawn(nextDecorations)) return false;
        if (!next.sameMarkup(current) && !patchMarkup(dom, current, next)) return false;
        current = next;
        return true;
      },
      destroy: () => goneAt(dom),
    } satisfies NodeView;
  };

  /**
   * Marks drawn the placeholders within reach of the view and draws as empty boxes again the
   * blocks left far behind, keeping the text in view still.
   */
  const drawNear = (view: EditorView) => {
    const root = scroller(view);
    if (!root || (waiting.size === 0 && drawnElements.size === 0)) return;
    settleRuns(view.dom);
    const box = root.getBoundingClientRect();
    const top = box.top - AHEAD_PX;
    const bottom = box.bottom + AHEAD_PX;
    const children = view.dom.children;
    // The top-level elements are in order: the first that reaches a height is found by halving.
    // A box not laid out is taken to lie where its run puts it.
    const firstReaching = (height: number) => {
      let low = 0;
      let high = children.length;
      while (low < high) {
        const middle = (low + high) >> 1;
        if (boxOf(children[middle]).bottom < height) low = middle + 1;
        else high = middle;
      }
      return low;
    };
    const draw: number[] = [];
    for (let i = firstReaching(top); i < children.length; i++) {
      if (boxOf(children[i]).top > bottom) break;
      const pos = waiting.get(children[i])?.();
      if (pos !== undefined) draw.push(pos);
    }
    const forget: [number, number][] = [];
    for (const [element, getPos] of drawnElements) {
      const rect = element.getBoundingClientRect();
      if (rect.bottom >= box.top - KEPT_PX && rect.top <= box.bottom + KEPT_PX) continue;
      const pos = getPos();
      if (pos !== undefined) forget.push([pos, rect.height]);
    }
    if (draw.length === 0 && forget.length === 0) return;
    // The first block in view stays where it is, whatever changes above it.
    const anchor = children[firstReaching(box.top)];
    const anchorPos = anchor && (waiting.get(anchor) ?? drawnElements.get(anchor))?.();
    const before = anchor && boxOf(anchor).top;
    ask(view, { draw, forget: rememberHeights(view, forget) });
    const now = anchorPos === undefined ? anchor : view.nodeDOM(anchorPos);
    if (before !== undefined && now instanceof HTMLElement) {
      const shift = boxOf(now).top - before;
      if (shift !== 0) root.scrollTop += shift;
    }
  };

  return new Plugin<DecorationSet>({
    key,
    state: {
      init: (_, state) => withDrawn(DecorationSet.empty, state.doc, firstBlocks(state.doc)),
      apply: (tr, set, _old, state) => {
        let next = set.map(tr.mapping, tr.doc);
        const asked = tr.getMeta(key) as Asked | undefined;
        if (asked) next = withDrawn(withoutDrawn(next, state, asked.forget), state.doc, asked.draw);
        if ((tr.docChanged || tr.selectionSet) && !isLoadStep(tr)) next = withDrawn(next, state.doc, touchedBlocks(tr, state));
        return next;
      },
    },
    props: {
      decorations: (state) => key.getState(state),
      handleKeyDown: (view, event) => {
        if (!(event.ctrlKey || event.metaKey) || event.altKey || (event.key !== 'Home' && event.key !== 'End')) return false;
        const { doc, selection } = view.state;
        const target = event.key === 'End' ? Selection.atEnd(doc) : Selection.atStart(doc);
        const next = event.shiftKey ? TextSelection.between(selection.$anchor, target.$head) : target;
        view.dispatch(view.state.tr.setSelection(next).scrollIntoView());
        return true;
      },
      nodeViews: Object.fromEntries(typeNames.map((name) => [name, viewFor])),
    },
    view: (view) => {
      let frame = 0;
      let watched: HTMLElement | null = null;
      const schedule = () => {
        if (frame) return;
        frame = requestAnimationFrame(() => {
          frame = 0;
          drawNear(view);
        });
      };
      const watch = () => {
        const root = scroller(view);
        if (root === watched) return;
        watched?.removeEventListener('scroll', schedule);
        root?.addEventListener('scroll', schedule, { passive: true });
        watched = root;
      };
      settleRuns(view.dom);
      watch();
      schedule();
      return {
        update: (_view, previous) => {
          settleRuns(view.dom);
          watch();
          if (previous.doc !== view.state.doc || previous.plugins !== view.state.plugins) schedule();
        },
        destroy: () => {
          cancelAnimationFrame(frame);
          watched?.removeEventListener('scroll', schedule);
        },
      };
    },
  });
}
