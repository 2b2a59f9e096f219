// What #preview holds of the model: a spacer standing for the blocks above the drawn ones, the
// blocks that come within about a screen of the view, each exactly the nodes a whole render gives
// it, and a spacer for the blocks below. A short document is drawn whole, without spacers. Each
// update reads the layout once, to measure the drawn blocks, and then puts the view where it
// belongs: where the same block stood, or the source's scroll ratio of the scroll range. While the
// user scrolls, the view never sets the pane's scroll top nor changes its scroll range: the engine
// may be animating a scroll (a key, the wheel) that a placement would cut short or send back, so
// the spacers take up what measuring found until the scroll ends.
import type { BlockPieces } from '../markdown/renderer';
import { PIECEWISE_CHARS, type ModelBlock, type Orphan, type PreviewModel } from './model';

export interface PreviewLayout {
  /** The pane's scroll top and height as last known, without reading the layout. */
  view(): { top: number; height: number };
  /**
   * One layout read: where `origin` stands in the pane's scroll coordinates, and the top of each
   * element relative to it.
   */
  measure(origin: Element, elements: readonly Element[]): { origin: number; tops: number[] };
  scrollTo(top: number): void;
}

/** Where the view goes after an update. */
/** `within`: how far down the block the view's top stands, as a share of the block's height. */
export type Placement = { kind: 'anchor' } | { kind: 'ratio'; ratio: number } | { kind: 'block'; index: number; within?: number };

/** An oversized block as drawn: its pieces near the view between two spacers inside its innermost element. */
interface PieceDrawing {
  pieces: BlockPieces;
  holder: Element;
  top: HTMLElement;
  bottom: HTMLElement;
  /** The pieces drawn, first and past the last. */
  from: number;
  to: number;
  /** The nodes of each drawn piece. */
  drawn: ChildNode[][];
}

/**
 * A user's scroll under way: how much taller the top spacer is than the blocks above the drawn
 * ones, and the pane's scroll height, kept.
 */
interface ScrollHold {
  shift: number;
  scrollHeight: number;
}

/** Documents of at most this many lines are drawn whole. */
export const WHOLE_LINES = 400;
// Outlining the view waits for, at most, before a frame (milliseconds).
const OUTLINE_BUDGET = 30;

export class PreviewView {
  private readonly doc: Document;
  private topSpacer: HTMLElement;
  private bottomSpacer: HTMLElement;
  /** The drawn blocks, in order. */
  private drawn: ModelBlock[] = [];
  /** The pane's scroll coordinate of the top spacer, as last measured. */
  private origin = 0;
  private measuredOrigin = false;
  private hold: ScrollHold | null = null;
  private drawings = new WeakMap<ModelBlock, PieceDrawing>();
  /** Pixels per unit of a piece's weight, as last measured. */
  private pieceRatio = NaN;
  /** Nodes of pieces drawn lately, by their HTML and their holder: a piece an edit left alone keeps them. */
  private pieceNodes = new Map<string, ChildNode[]>();
  private drawnMarks = 0;
  /** The drawings of blocks drawn in pieces, by the mark that stands for their HTML. */
  private marked = new Map<string, PieceDrawing>();

  constructor(
    readonly preview: HTMLElement,
    readonly model: PreviewModel,
    private readonly layout: PreviewLayout,
    private readonly now: () => number = () => performance.now(),
  ) {
    this.doc = preview.ownerDocument;
    this.topSpacer = this.spacer();
    this.bottomSpacer = this.spacer();
    preview.replaceChildren();
  }

  private spacer(): HTMLElement {
    const el = this.doc.createElement('div');
    el.className = 'preview-spacer';
    el.setAttribute('aria-hidden', 'true');
    return el;
  }

  /** Whether the document is drawn whole: it is short, and no block of it is drawn in pieces. */
  get whole(): boolean {
    const { lines } = this.model;
    if (lines.lineCount > WHOLE_LINES) return false;
    if (lines.offsetOfLine(lines.lineCount) <= PIECEWISE_CHARS) return true;
    this.model.outlineAll();
    return !this.model.blocks.some((_, i) => this.model.oversized(i));
  }

  /** The pieces drawn of a block drawn in pieces, first and past the last; null for a block drawn whole. */
  drawnPieces(block: ModelBlock): [number, number] | null {
    const drawing = this.drawings.get(block);
    return drawing === undefined ? null : [drawing.from, drawing.to];
  }

  /** The blocks drawn now, in order. */
  drawnBlocks(): readonly ModelBlock[] {
    return this.drawn;
  }

  /**
   * Draws what the view needs; `redraw` checks every drawn block's HTML, as after an edit. With
   * `drawLater`, a view that needs blocks or pieces drawn is left as it is and false returned.
   * Outlining towards the view stops at `outlineUntil` (a time of the view's clock), for all the
   * passes together: a view beyond the outlined text (a long paste leaves it at the end) would
   * otherwise take a budget per pass, a task of about 100 ms at 10 MB on every step.
   */
  update(placement: Placement, redraw: boolean, drawLater = false, outlineUntil = this.now() + OUTLINE_BUDGET): boolean {
    // A placement of its own (the source's place, a jump) ends the user's scroll.
    if (placement.kind !== 'anchor') this.endHold();
    if (this.whole) {
      this.hold = null;
      this.model.outlineAll();
      this.showSpacers(false);
      this.reconcile(0, this.model.blocks.length, this.heights(), -Infinity, Infinity);
      return true;
    }
    this.showSpacers(true);
    const { height } = this.layout.view();
    for (let pass = 0; pass < 3; pass++) {
      const heights = this.heights();
      const total = sum(heights) + this.model.pendingHeight();
      const viewTop = this.viewTop(placement, total, height);
      const current = this.drawnRange();
      if (pass > 0 && current !== null && this.covers(heights, current, viewTop, viewTop + height) && !this.piecesShort(heights, current, viewTop, viewTop + height)) return true;
      // Blocks drawn around the view stay drawn while they reach half a screen past it.
      const covered = pass === 0 && current !== null && this.covers(heights, current, viewTop - height / 2, viewTop + height * 1.5);
      const piecesShort = covered && this.piecesShort(heights, current!, viewTop, viewTop + height);
      if (covered && !redraw && !piecesShort) {
        this.place(placement, heights, total, viewTop, null);
        return true;
      }
      if (drawLater && pass === 0) return false;
      const anchor = this.anchorAt(heights, viewTop);
      const origin = this.origin;
      const [first, last] = covered ? current! : this.range(heights, viewTop - height, viewTop + height * 2, outlineUntil);
      // Pieces are drawn a little past the view: the engine styles each formula in them at some cost.
      this.reconcile(first, last, heights, viewTop - height / 4, viewTop + height * 1.25);
      // Measuring lays the pane out: with the spacers of the blocks drawn before, or new blocks
      // shorter than their estimates (a block in pieces by far), the pane would be shorter for
      // that moment, and the engine would pull its scroll top back for good. The bottom spacer
      // holds the view's bottom meanwhile.
      const before = this.heights();
      this.setSpacers(before, first, last, sum(before) + this.model.pendingHeight(), this.layout.view().top + height);
      this.measureDrawn(first, last);
      const after = this.heights();
      const afterTotal = sum(after) + this.model.pendingHeight();
      this.setSpacers(after, first, last, afterTotal);
      this.place(placement, after, afterTotal, viewTop, anchor, origin);
      redraw = false;
    }
    return true;
  }

  /**
   * Whether the view's top lies in the text not outlined yet, where nothing can be drawn until
   * the outline reaches it.
   */
  beyondOutline(): boolean {
    if (this.model.complete || this.whole) return false;
    const heights = this.heights();
    const top = this.viewTop({ kind: 'anchor' }, sum(heights) + this.model.pendingHeight(), this.layout.view().height);
    return this.anchorAt(heights, top) === null;
  }

  /**
   * The source line (from 0, with a share of the next) that stands at the top of the view: the
   * block there and how far into it, spread over the block's lines. Null when drawn whole.
   */
  topLine(): number | null {
    if (this.whole) return this.wholeTopLine();
    const heights = this.heights();
    const anchor = this.anchorAt(heights, this.layout.view().top - this.offset);
    if (anchor === null) return null;
    const index = this.model.blocks.indexOf(anchor.block);
    const height = heights[index];
    const within = height > 0 ? Math.min(1, Math.max(0, anchor.offset / height)) : 0;
    return anchor.block.start + within * (this.model.end(index) - anchor.block.start);
  }

  /**
   * Brings source line `line` (from 0, a fraction for a share of the next) to the top of the view,
   * as far into its block as it is; `ratio` is the source's place by proportion, for a line not
   * outlined yet. False when blocks are still to be drawn (as update with drawLater).
   */
  showLineAtTop(line: number, ratio: number, drawLater = false): boolean {
    if (this.whole) {
      this.update({ kind: 'anchor' }, false);
      this.showWholeLineAtTop(line);
      return true;
    }
    const whole = Math.floor(line);
    const started = this.now();
    while (!this.model.complete && (this.model.blocks.at(-1)?.start ?? -1) <= whole) {
      // Far beyond what is outlined yet: by proportion this time, the outline goes on meanwhile.
      if (this.now() - started > OUTLINE_BUDGET) return this.update({ kind: 'ratio', ratio }, false, drawLater, started + OUTLINE_BUDGET);
      if (!this.model.step()) break;
    }
    const blocks = this.model.blocks;
    let index = 0;
    while (index + 1 < blocks.length && blocks[index + 1].start <= whole) index++;
    const block = blocks[index];
    if (block === undefined) return true;
    const lines = Math.max(1, this.model.end(index) - block.start);
    return this.update({ kind: 'block', index, within: Math.min(1, Math.max(0, (line - block.start) / lines)) }, false, drawLater, started + OUTLINE_BUDGET);
  }

  /** The top of each drawn block in the pane's scroll coordinates, by the model's index; NaN for a block with no element. */
  private wholeTops(): number[] {
    const pane = this.preview.parentElement;
    if (!pane) return [];
    const paneTop = pane.getBoundingClientRect().top - pane.scrollTop;
    return this.model.blocks.map((block) => {
      const element = block.nodes?.find((node): node is Element => node.nodeType === 1);
      return element ? element.getBoundingClientRect().top - paneTop : NaN;
    });
  }

  /** In a document drawn whole: the line at the top, spread over its block's lines as its height. */
  private wholeTopLine(): number | null {
    const tops = this.wholeTops();
    const top = this.layout.view().top;
    let index = -1;
    for (let i = 0; i < tops.length; i++) if (!Number.isNaN(tops[i]) && tops[i] <= top + 1) index = i;
    if (index === -1) return 0;
    const next = tops.slice(index + 1).find((t) => !Number.isNaN(t)) ?? this.preview.scrollHeight;
    const height = Math.max(1, next - tops[index]);
    const within = Math.min(1, Math.max(0, (top - tops[index]) / height));
    return this.model.blocks[index].start + within * (this.model.end(index) - this.model.blocks[index].start);
  }

  private showWholeLineAtTop(line: number): void {
    const tops = this.wholeTops();
    const blocks = this.model.blocks;
    let index = 0;
    while (index + 1 < blocks.length && blocks[index + 1].start <= Math.floor(line)) index++;
    if (Number.isNaN(tops[index] ?? NaN)) return;
    const next = tops.slice(index + 1).find((t) => !Number.isNaN(t)) ?? this.preview.scrollHeight;
    const lines = Math.max(1, this.model.end(index) - blocks[index].start);
    const within = Math.min(1, Math.max(0, (line - blocks[index].start) / lines));
    this.layout.scrollTo(tops[index] + within * (next - tops[index]));
  }

  /** Brings the block that holds source line `line` (from 0) to the top of the view, drawn. */
  revealLine(line: number): void {
    while (!this.model.complete && (this.model.blocks.at(-1)?.start ?? -1) <= line) {
      if (!this.model.step()) break;
    }
    const starts = this.model.blocks.map((block) => block.start);
    let index = 0;
    while (index + 1 < starts.length && starts[index + 1] <= line) index++;
    if (this.whole) {
      this.update({ kind: 'anchor' }, false);
      const element = this.model.blocks[index]?.nodes?.find((node): node is Element => node.nodeType === 1);
      element?.scrollIntoView?.({ block: 'start' });
      return;
    }
    this.update({ kind: 'block', index }, false);
  }

  /** The model's indices of the first drawn block and past the last; null when none is drawn or one went. */
  private drawnRange(): [number, number] | null {
    if (this.drawn.length === 0) return null;
    const first = this.model.blocks.indexOf(this.drawn[0]);
    const last = this.model.blocks.indexOf(this.drawn.at(-1)!, first);
    return first === -1 || last === -1 ? null : [first, last + 1];
  }

  private showSpacers(shown: boolean): void {
    if (shown && this.topSpacer.parentNode !== this.preview) {
      this.preview.insertBefore(this.topSpacer, this.preview.firstChild);
      this.preview.appendChild(this.bottomSpacer);
    } else if (!shown && this.topSpacer.parentNode === this.preview) {
      this.topSpacer.remove();
      this.bottomSpacer.remove();
    }
  }

  private heights(): number[] {
    return this.model.blocks.map((block) => this.model.heightOf(block));
  }

  /** The view's top in the model's coordinates (the top spacer's top is 0). */
  private viewTop(placement: Placement, total: number, height: number): number {
    if (placement.kind === 'ratio') return placement.ratio * Math.max(0, this.scrollHeight(total) - height) - this.origin;
    if (placement.kind === 'block') {
      const heights = this.heights();
      return sum(heights, 0, placement.index) + (placement.within ?? 0) * (heights[placement.index] ?? 0);
    }
    // After the text shrank the pane's scroll top, as last known, may lie past the new end.
    const end = this.hold?.scrollHeight ?? this.scrollHeight(total);
    return Math.min(this.layout.view().top, Math.max(0, end - height)) - this.offset;
  }

  // The padding around #preview's content is taken as the same at the bottom as at the top.
  private scrollHeight(total: number): number {
    return total + 2 * this.origin;
  }

  /** Where the model's 0 stands in the pane's scroll coordinates. */
  private get offset(): number {
    return this.origin + (this.hold?.shift ?? 0);
  }

  /** The user scrolls the pane: until endHold the view leaves its scroll top and range alone. */
  holdScroll(): void {
    if (this.hold !== null || this.topSpacer.parentNode !== this.preview) return;
    const [first, last] = this.drawnRange() ?? [0, 0];
    const drawn = sum(this.heights(), first, last);
    this.hold = { shift: 0, scrollHeight: spacerHeight(this.topSpacer) + drawn + spacerHeight(this.bottomSpacer) + 2 * this.origin };
  }

  /**
   * The user's scroll ended: the spacers take their own heights again and the scroll top moves by
   * as much, so that nothing seen moves. A scroll to the end of the range goes to the document's end.
   */
  releaseScroll(): void {
    const hold = this.hold;
    if (hold === null) return;
    const { top, height } = this.layout.view();
    // The kept height is the model's sum: the engine's may fall short of it by a pixel or two.
    const atEnd = top + height >= hold.scrollHeight - END_SLACK_PX;
    this.endHold();
    if (hold.shift !== 0) this.layout.scrollTo(top - hold.shift);
    this.update(atEnd ? { kind: 'ratio', ratio: 1 } : { kind: 'anchor' }, false);
  }

  private endHold(): void {
    if (this.hold === null) return;
    this.hold = null;
    this.refreshBelow();
  }

  /** The block at `top` and how far into it `top` lies; null in the text not outlined yet. */
  private anchorAt(heights: readonly number[], top: number): { block: ModelBlock; offset: number } | null {
    let position = 0;
    for (let i = 0; i < heights.length; i++) {
      if (top < position + heights[i]) return { block: this.model.blocks[i], offset: top - position };
      position += heights[i];
    }
    return null;
  }

  /** Whether blocks [first, last) reach from `from` to `to` (or the ends of the document). */
  private covers(heights: readonly number[], [first, last]: [number, number], from: number, to: number): boolean {
    const top = sum(heights, 0, first);
    const bottom = top + sum(heights, first, last);
    return (top <= from || first === 0) && (bottom >= to || (last === heights.length && this.model.complete));
  }

  /** The blocks [first, last) that overlap `from`..`to`, outlining as far as they need. */
  private range(heights: number[], from: number, to: number, until: number): [number, number] {
    while (!this.model.complete && sum(heights) < to && this.now() < until) {
      this.model.step();
      heights = this.heights();
    }
    let position = 0;
    let first = heights.length;
    let last = heights.length;
    for (let i = 0; i < heights.length; i++) {
      const bottom = position + heights[i];
      if (first === heights.length && bottom > from) first = i;
      if (position >= to) {
        last = i;
        break;
      }
      position = bottom;
    }
    return [Math.min(first, last), last];
  }

  /** `slack`: pixels more in the bottom spacer. */
  private setSpacers(heights: readonly number[], first: number, last: number, total: number, slack = 0): void {
    const drawn = sum(heights, first, last);
    const hold = this.hold;
    if (hold !== null) {
      // The top spacer never shrinks below nothing: the content moves then.
      hold.shift = Math.max(hold.shift, -sum(heights, 0, first));
    }
    const above = sum(heights, 0, first) + (hold?.shift ?? 0);
    const below = hold === null ? total - above - drawn : hold.scrollHeight - 2 * this.origin - above - drawn;
    this.topSpacer.style.height = `${above}px`;
    this.bottomSpacer.style.height = `${Math.max(0, below) + slack}px`;
  }

  /** Only the height of what is not drawn changed: the bottom spacer follows it. */
  refreshBelow(): void {
    if (this.whole || this.topSpacer.parentNode !== this.preview) return;
    const [first, last] = this.drawnRange() ?? [0, 0];
    const heights = this.heights();
    const total = sum(heights) + this.model.pendingHeight();
    this.setSpacers(heights, first, last, total);
  }

  private place(
    placement: Placement,
    heights: readonly number[],
    total: number,
    viewTop: number,
    anchor: { block: ModelBlock; offset: number } | null,
    origin = this.origin,
  ): void {
    const { top, height } = this.layout.view();
    const shift = this.hold?.shift ?? 0;
    let target: number;
    if (placement.kind === 'ratio') {
      target = placement.ratio * Math.max(0, this.scrollHeight(total) - height);
    } else if (placement.kind === 'block') {
      target = sum(heights, 0, placement.index) + (placement.within ?? 0) * (heights[placement.index] ?? 0) + origin;
    } else {
      if (anchor === null) return;
      const index = this.model.blocks.indexOf(anchor.block);
      if (index === -1) return;
      // The anchor was found with the origin known then; the padding above it has not moved.
      target = sum(heights, 0, index) + Math.min(anchor.offset, heights[index]) + origin + shift;
      // Only what moved the anchor counts: the pane's own scroll stays where it is otherwise. A
      // move of a few pixels is left alone too: scrolling makes the engine paint the whole pane,
      // and measured heights were seen to swing by 4 px from one keystroke to the next.
      if (Math.abs(target - (viewTop + origin + shift)) < ANCHOR_SLACK_PX) return;
      if (this.hold !== null) {
        // The anchor comes back to the top of the view by the top spacer, the scroll top staying.
        this.hold.shift += top - target;
        this.refreshBelow();
        return;
      }
    }
    if (Math.abs(target - top) >= 1) this.layout.scrollTo(target);
  }

  /** Whether a drawn oversized block lacks drawn pieces somewhere in `from`..`to`. */
  private piecesShort(heights: readonly number[], [first, last]: [number, number], from: number, to: number): boolean {
    let top = sum(heights, 0, first);
    for (let i = first; i < last; top += heights[i], i++) {
      const drawing = this.drawings.get(this.model.blocks[i]);
      if (drawing === undefined || top + heights[i] <= from || top >= to) continue;
      const above = spacerHeight(drawing.top);
      const below = spacerHeight(drawing.bottom);
      if ((above > 0 && top + above > from) || (below > 0 && top + heights[i] - below < to)) return true;
    }
    return false;
  }

  /** The pieces of `pieces` that lie within `from`..`to`, for a block whose top is at `top`. */
  private piecesWithin(pieces: BlockPieces, top: number, from: number, to: number): [number, number] {
    const ratio = this.currentPieceRatio();
    const count = pieces.weights.length;
    let position = top;
    let first = -1;
    let last = count;
    for (let k = 0; k < count; k++) {
      const bottom = position + pieces.weights[k] * ratio;
      if (first === -1 && bottom > from) first = k;
      if (position >= to) {
        last = k;
        break;
      }
      position = bottom;
    }
    if (first === -1) first = count - 1;
    return [Math.max(0, Math.min(first, last - 1)), Math.max(last, first + 1)];
  }

  private currentPieceRatio(): number {
    return Number.isNaN(this.pieceRatio) ? this.model.ratio : this.pieceRatio;
  }

  /**
   * Draws the pieces of an oversized block that lie within `from`..`to`, its top being at `top`:
   * its opening's elements hold a spacer for the pieces above, those pieces, and a spacer for
   * the pieces below.
   */
  private drawPieces(
    block: ModelBlock,
    pieces: BlockPieces,
    top: number,
    from: number,
    to: number,
    spare: Map<string, ChildNode[][]>,
    offer: (orphan: Orphan) => void,
  ): void {
    let drawing = this.drawings.get(block);
    if (drawing === undefined || block.nodes === null || !sameWrapping(drawing.pieces, pieces)) {
      if (block.nodes !== null && block.nodesHtml !== null) offer({ nodes: block.nodes, html: block.nodesHtml });
      drawing = this.adopt(block, pieces, spare) ?? this.newDrawing(block, pieces);
    }
    const changed = drawing.pieces !== pieces;
    drawing.pieces = pieces;
    const [first, last] = this.piecesWithin(pieces, top, from, to);
    if (!changed && first === drawing.from && last === drawing.to) return;
    const tag = drawing.holder.localName;
    const wanted: ChildNode[][] = [];
    const taken = new Set<ChildNode[]>();
    for (let k = first; k < last; k++) {
      const html = pieces.html(k);
      const key = `${tag}\0${html}`;
      // Pieces of the same HTML each need nodes of their own.
      let nodes = this.pieceNodes.get(key);
      if (nodes === undefined || taken.has(nodes)) {
        nodes = this.nodesOf(html, tag);
        if (!this.pieceNodes.has(key)) this.pieceNodes.set(key, nodes);
      }
      taken.add(nodes);
      wanted.push(nodes);
    }
    const keep = new Set(wanted.flat());
    for (const nodes of drawing.drawn) for (const node of nodes) if (!keep.has(node)) node.remove();
    // Nodes already in their place stay: moving them would make the engine style them again.
    let cursor: ChildNode | null = drawing.top.nextSibling;
    for (const nodes of wanted) {
      for (const node of nodes) {
        if (cursor === node) cursor = node.nextSibling;
        else drawing.holder.insertBefore(node, cursor);
      }
    }
    drawing.from = first;
    drawing.to = last;
    drawing.drawn = wanted;
    this.setPieceSpacers(drawing);
    block.height = NaN;
  }

  /** The drawing of a block an edit replaced, when it wraps its pieces in the same tags. */
  private adopt(block: ModelBlock, pieces: BlockPieces, spare: Map<string, ChildNode[][]>): PieceDrawing | null {
    for (const [mark, lists] of spare) {
      const drawing = this.marked.get(mark);
      if (drawing === undefined || !sameWrapping(drawing.pieces, pieces) || lists.length === 0) continue;
      block.nodes = lists.pop()!;
      block.nodesHtml = mark;
      this.drawings.set(block, drawing);
      return drawing;
    }
    return null;
  }

  private newDrawing(block: ModelBlock, pieces: BlockPieces): PieceDrawing {
    const nodes = this.nodesOf(pieces.open + pieces.close, this.preview.localName);
    let holder = nodes.find((node): node is Element => node.nodeType === 1)!;
    while (holder.firstElementChild !== null) holder = holder.firstElementChild;
    const topSpacer = this.innerSpacer();
    const bottomSpacer = this.innerSpacer();
    holder.append(topSpacer, bottomSpacer);
    const drawing: PieceDrawing = { pieces, holder, top: topSpacer, bottom: bottomSpacer, from: 0, to: 0, drawn: [] };
    this.drawings.set(block, drawing);
    block.nodes = nodes;
    // No HTML equals this mark, so the nodes never stand in for a block drawn whole.
    block.nodesHtml = `\0${this.drawnMarks++}`;
    this.marked.set(block.nodesHtml, drawing);
    block.height = NaN;
    return drawing;
  }

  private setPieceSpacers(drawing: PieceDrawing): void {
    const ratio = this.currentPieceRatio();
    const weights = drawing.pieces.weights;
    drawing.top.style.height = `${sum(weights, 0, drawing.from) * ratio}px`;
    drawing.bottom.style.height = `${sum(weights, drawing.to) * ratio}px`;
  }

  private innerSpacer(): HTMLElement {
    const el = this.doc.createElement('span');
    el.className = 'preview-spacer';
    el.setAttribute('aria-hidden', 'true');
    el.style.display = 'block';
    return el;
  }

  /** Keeps only the nodes of the pieces drawn now for later reuse. */
  private forgetUnusedPieces(): void {
    const used = new Set<ChildNode[]>();
    for (const block of this.drawn) {
      const drawing = this.drawings.get(block);
      if (drawing !== undefined) for (const nodes of drawing.drawn) used.add(nodes);
    }
    for (const [key, nodes] of this.pieceNodes) if (!used.has(nodes)) this.pieceNodes.delete(key);
    const marks = new Set(this.drawn.map((block) => block.nodesHtml));
    for (const mark of this.marked.keys()) if (!marks.has(mark)) this.marked.delete(mark);
  }

  /** Learns from the drawn pieces how tall a unit of their weight is, and sizes the spacers by it. */
  private measurePieces(): void {
    for (const block of this.drawn) {
      const drawing = this.drawings.get(block);
      if (drawing === undefined || drawing.to <= drawing.from) continue;
      const { tops } = this.layout.measure(drawing.top, [drawing.bottom]);
      const drawnHeight = tops[0] - spacerHeight(drawing.top);
      const weight = sum(drawing.pieces.weights, drawing.from, drawing.to);
      if (!(drawnHeight > 0) || weight <= 0) continue;
      this.pieceRatio = drawnHeight / weight;
      // The spacer above stays, so the drawn pieces stay where the view needs them.
      const before = spacerHeight(drawing.bottom);
      drawing.bottom.style.height = `${sum(drawing.pieces.weights, drawing.to) * this.pieceRatio}px`;
      if (!Number.isNaN(block.height)) block.height += spacerHeight(drawing.bottom) - before;
    }
  }

  private measureDrawn(first: number, last: number): void {
    const blocks = this.model.blocks.slice(first, last);
    const elements: Element[] = [];
    const owners: number[] = [];
    blocks.forEach((block, i) => {
      const el = block.nodes?.find((node): node is Element => node.nodeType === 1);
      if (el !== undefined) {
        elements.push(el);
        owners.push(i);
      }
    });
    elements.push(this.bottomSpacer);
    const { origin, tops } = this.layout.measure(this.topSpacer, elements);
    // A hidden pane (another display mode) lays out nothing: its zero heights would be wrong.
    if (this.layout.view().height <= 0) return;
    if (!this.measuredOrigin || Math.abs(origin - this.origin) >= 1) {
      this.origin = origin;
      this.measuredOrigin = true;
    }
    for (let k = 0; k + 1 < tops.length; k++) {
      const height = tops[k + 1] - tops[k];
      if (height >= 0) blocks[owners[k]].height = height;
    }
    this.measurePieces();
    this.model.updateRatio();
  }

  /**
   * Makes the drawn blocks exactly blocks [first, last) of the model: nodes whose HTML is still
   * right stay where they are (a picture in them does not load again), and new HTML takes the
   * nodes of a block it replaced when they were made from the same HTML.
   */
  private reconcile(first: number, last: number, heights: readonly number[], from: number, to: number): void {
    const wanted = this.model.blocks.slice(first, last);
    const keep = new Set(wanted);
    const spare = new Map<string, ChildNode[][]>();
    const offer = (orphan: Orphan) => {
      const list = spare.get(orphan.html);
      if (list === undefined) spare.set(orphan.html, [orphan.nodes]);
      else list.push(orphan.nodes);
    };
    for (const orphan of this.model.orphans) offer(orphan);
    this.model.orphans = [];
    for (const block of this.drawn) {
      if (keep.has(block) || block.nodes === null) continue;
      detach(block.nodes);
      block.nodes = null;
      block.nodesHtml = null;
    }

    let top = sum(heights, 0, first);
    wanted.forEach((block, i) => {
      const blockTop = top;
      top += heights[first + i];
      const pieces = this.model.piecesOf(first + i);
      if (pieces !== null) {
        this.drawPieces(block, pieces, blockTop, from, to, spare, offer);
        return;
      }
      this.drawings.delete(block);
      const html = this.model.htmlOf(first + i);
      if (block.nodes !== null && block.nodesHtml === html) return;
      if (block.nodes !== null && block.nodesHtml !== null) offer({ nodes: block.nodes, html: block.nodesHtml });
      block.nodes = spare.get(html)?.pop() ?? this.nodesOf(html);
      block.nodesHtml = html;
      block.height = NaN;
    });
    const used = new Set(wanted.flatMap((block) => block.nodes!));
    for (const list of spare.values()) for (const nodes of list) if (!nodes.some((node) => used.has(node))) detach(nodes);

    let cursor: ChildNode | null = this.topSpacer.parentNode === this.preview ? this.topSpacer.nextSibling : this.preview.firstChild;
    for (const block of wanted) {
      const nodes = block.nodes!;
      if (nodes.length === 0) continue;
      if (cursor === nodes[0]) {
        cursor = nodes.at(-1)!.nextSibling;
        continue;
      }
      for (const node of nodes) this.preview.insertBefore(node, cursor);
    }
    this.drawn = wanted;
    this.forgetUnusedPieces();
  }

  /** The nodes `html` becomes inside an element named `parent` (#preview's kind by default). */
  private nodesOf(html: string, parent = this.preview.localName): ChildNode[] {
    // Parsed under an element like the one it goes into, the HTML becomes what it would there.
    const holder = this.doc.createElement(parent);
    holder.innerHTML = html;
    return [...holder.childNodes];
  }
}

function sameWrapping(a: BlockPieces, b: BlockPieces): boolean {
  return a.open === b.open && a.close === b.close;
}

const ANCHOR_SLACK_PX = 6;
const END_SLACK_PX = 8;

function spacerHeight(el: HTMLElement): number {
  return parseFloat(el.style.height) || 0;
}

function detach(nodes: readonly ChildNode[]): void {
  for (const node of nodes) node.remove();
}

function sum(values: readonly number[], from = 0, to = values.length): number {
  let total = 0;
  for (let i = from; i < to; i++) total += values[i];
  return total;
}
