// The preview's model of a document: its top-level blocks as line ranges, outlined by the block
// parser in steps from the top, each with a measured or an estimated height. No tokens are kept
// for the whole document: a block's HTML is made from its own lines when it is drawn, and the
// references of the whole document stand fixed while it is parsed, so that it renders as it
// would inside the document.
import { countBelow } from '../markdown/line-arrays';
import type { LineChange } from '../markdown/line-changes';
import { LINE_WEIGHT, type BlockPieces, type Definition, type LocalAddress, type MarkdownRenderer, type References } from '../markdown/renderer';
import { outlineStep, replacesMost, restartBlock, spliceBlocks, type TextLines } from './blocks';

export interface ModelLines extends TextLines {
  /** The code unit where line `index` begins; the text's length for the line count. */
  offsetOfLine(index: number): number;
}

export interface ModelBlock {
  /** The line where the block begins; it runs to the next block's start. */
  start: number;
  /** What its height is estimated from: its characters and a share per line. */
  weight: number;
  /** Its height as last measured; NaN until it is drawn and measured. */
  height: number;
  /** Until it is measured, its share of the height of the blocks an edit replaced; NaN for an estimate from its weight. */
  heldHeight: number;
  /** The nodes the block became in #preview while drawn, and the HTML they were made from. */
  nodes: ChildNode[] | null;
  nodesHtml: string | null;
  /** The link references the block defines, in order; null for none. */
  definitions: Pick<Definition, 'label' | 'reference'>[] | null;
  /** True for a definition at the top level, a block of its own that renders as nothing. */
  blank: boolean;
}

/** Nodes of blocks an edit removed, which the view may reuse for a block of the same HTML. */
export interface Orphan {
  nodes: ChildNode[];
  html: string;
}

// Pixels per unit of weight before anything was measured.
const FIRST_RATIO = 0.4;
/**
 * A measured ratio this close to the one in use is not taken: every keystroke changes a drawn
 * block's weight a little, and following it would resize both spacers and move the pane by a few
 * pixels each time, which makes the engine paint the whole pane again.
 */
const RATIO_TOLERANCE = 0.02;
/** How much an edit may change a block's estimated height and still keep the replaced height. */
const HOLD_LIMIT_PX = 200;
const HTML_KEPT = 256;
/**
 * A block of more characters than this is drawn in pieces of about PIECE_CHARS characters, only
 * those near the view: the engine takes seconds to lay out, and again after any change inside it,
 * a paragraph of thousands of formulas or a code block of a megabyte.
 */
export const PIECEWISE_CHARS = 16_000;
export const PIECE_CHARS = 500;
const PIECES_KEPT = 4;
/** Lines read by one step of outlining: short enough to leave the page responsive between steps. */
export const STEP_LINES = 300;

export class PreviewModel {
  blocks: ModelBlock[] = [];
  /** The first line not outlined yet: a block start, or the line count when all of it is. */
  outlinedTo = 0;
  /** The link references defined in the outlined lines; null when they define none. */
  references: References | null = null;
  /** Counts changes of `references`: HTML made before one may be wrong. */
  referencesVersion = 0;
  orphans: Orphan[] = [];
  /** Pixels per unit of weight, from the blocks measured so far. */
  ratio = FIRST_RATIO;
  private html = new Map<string, string>();
  private htmlVersion = 0;
  private pieces = new Map<string, BlockPieces | null>();

  constructor(
    private readonly renderer: MarkdownRenderer,
    public lines: ModelLines,
    private readonly localAddress?: LocalAddress,
    /** The document's folder, for relative pictures; it changes when an untitled document is saved. */
    private readonly folder: () => string | null = () => null,
  ) {}

  /** The folder the kept HTML was made with: another one makes it all again. */
  private madeIn: string | null = null;

  private currentFolder(): void {
    const folder = this.folder();
    if (folder === this.madeIn) return;
    this.html.clear();
    this.pieces.clear();
    this.madeIn = folder;
  }

  get complete(): boolean {
    return this.outlinedTo >= this.lines.lineCount;
  }

  /** Where block `index` ends: the next block's start, or how far the outline reached. */
  end(index: number): number {
    return index + 1 < this.blocks.length ? this.blocks[index + 1].start : this.outlinedTo;
  }

  private weightOf(from: number, to: number): number {
    return this.lines.offsetOfLine(to) - this.lines.offsetOfLine(from) + LINE_WEIGHT * (to - from);
  }

  /** Sets block `index`'s weight from its lines; a block drawn as nothing weighs nothing. */
  private weigh(index: number): void {
    const block = this.blocks[index];
    block.weight = block.blank ? 0 : this.weightOf(block.start, this.end(index));
  }

  /** The weight of the lines not outlined yet. */
  pendingWeight(): number {
    return this.complete ? 0 : this.weightOf(this.outlinedTo, this.lines.lineCount);
  }

  heightOf(block: ModelBlock): number {
    if (!Number.isNaN(block.height)) return block.height;
    return Number.isNaN(block.heldHeight) ? block.weight * this.ratio : block.heldHeight;
  }

  /** The height the lines not outlined yet are thought to take. */
  pendingHeight(): number {
    return this.pendingWeight() * this.ratio;
  }

  /** Outlines one step further; false when everything was outlined already. */
  step(span = STEP_LINES): boolean {
    if (this.complete) return false;
    const found = outlineStep(this.lines, this.outlinedTo, span, (text) => this.renderer.outlineBlocks(text));
    const first = this.blocks.length;
    this.blocks.push(...withDefinitions(found.starts, found.definitions));
    this.outlinedTo = found.next;
    for (let i = first; i < this.blocks.length; i++) this.weigh(i);
    // Steps go from the top, so what they find comes after every definition known.
    if (this.addReferences(this.blocks.slice(first))) this.referencesVersion++;
    return true;
  }

  /** Adds the references the blocks define where no earlier one has the label; true when any was added. */
  private addReferences(blocks: readonly ModelBlock[]): boolean {
    let added = false;
    for (const block of blocks) {
      for (const { label, reference } of block.definitions ?? []) {
        if (this.references !== null && label in this.references) continue;
        this.references ??= {};
        this.references[label] = reference;
        added = true;
      }
    }
    return added;
  }

  /** Takes the references anew from every block, after an edit removed or made a definition. */
  private gatherReferences(): void {
    const before = this.references;
    this.references = null;
    this.addReferences(this.blocks);
    if (!sameReferences(before, this.references)) this.referencesVersion++;
  }

  /** Outlines everything now. */
  outlineAll(): void {
    while (this.step(STEP_LINES * 8));
  }

  /** Forgets the outline: it starts again from the top. */
  restart(): void {
    this.orphanFrom(0);
    this.outlinedTo = 0;
    if (this.references !== null) this.referencesVersion++;
    this.references = null;
  }

  private orphanFrom(index: number): void {
    for (const block of this.blocks.slice(index)) this.orphan(block);
    this.blocks.length = index;
  }

  private orphan(block: ModelBlock): void {
    if (block.nodes !== null && block.nodesHtml !== null) this.orphans.push({ nodes: block.nodes, html: block.nodesHtml });
    block.nodes = null;
    block.nodesHtml = null;
  }

  /**
   * Follows an edit of the text: `lines` now reads the new text, `before` the old one. The blocks
   * around the changed lines are outlined again; those further off only move.
   */
  applyChange(change: LineChange, before: ModelLines): void {
    const oldLineCount = before.lineCount;
    if (replacesMost(change, oldLineCount, this.lines.lineCount)) {
      this.restart();
      return;
    }
    const open = this.outlinedTo < oldLineCount;
    // The outline so far read two lines past its end at most: edits beyond leave it as it is.
    if (open && change.from >= this.outlinedTo + 2) return;
    const starts = this.blocks.map((block) => block.start);
    if (open) starts.push(this.outlinedTo);
    const splice = spliceBlocks(starts, change, this.lines, (text) => this.renderer.outlineBlocks(text), open);
    if (splice === null) {
      // What was outlined before the edit stands; the rest is outlined again in steps.
      this.truncate(restartBlock(starts, change.from));
      return;
    }
    const through = splice.to > this.blocks.length;
    const added = withDefinitions(splice.starts, splice.definitions);
    const removed = this.blocks.splice(splice.from, Math.min(splice.to, this.blocks.length) - splice.from, ...added);
    const held = { heights: removed.map((block) => this.heightOf(block)), weight: removed.reduce((a, block) => a + block.weight, 0) };
    for (const block of removed) this.orphan(block);
    const after = splice.from + added.length;
    for (let i = after; i < this.blocks.length; i++) this.blocks[i].start += splice.shift;
    this.outlinedTo = !open || through ? this.lines.lineCount : this.outlinedTo + splice.shift;
    for (let i = Math.max(0, splice.from - 1); i < after; i++) this.weigh(i);
    if ([...removed, ...added].some((block) => block.definitions !== null)) this.gatherReferences();
    const addedWeight = added.reduce((a, block) => a + block.weight, 0);
    // A paste or a large deletion is estimated anew: holding would misjudge it by more than a little.
    if (Math.abs(addedWeight - held.weight) * this.ratio <= HOLD_LIMIT_PX) holdHeights(added, held.heights);
  }

  private truncate(index: number): void {
    const at = index === 0 ? 0 : this.blocks[index].start;
    const defined = this.blocks.slice(index).some((block) => block.definitions !== null);
    this.orphanFrom(index);
    this.outlinedTo = at;
    if (defined) this.gatherReferences();
  }

  /**
   * The HTML of block `index`, made from its own lines and the first two of the next block: where
   * a block ends, as a list item's fence does, may depend on the line after it.
   */
  htmlOf(index: number): string {
    this.currentFolder();
    if (this.htmlVersion !== this.referencesVersion) {
      this.html.clear();
      this.pieces.clear();
      this.htmlVersion = this.referencesVersion;
    }
    if (this.blocks[index].blank) return '';
    const text = this.blockText(index);
    const known = this.html.get(text);
    if (known !== undefined) {
      // The most recently used entry goes last, the oldest first out.
      this.html.delete(text);
      this.html.set(text, known);
      return known;
    }
    const parsed = this.renderer.parseBlocks(text, this.localAddress, this.references, this.madeIn);
    const html = parsed.starts.length === 0 ? '' : parsed.html(0);
    if (this.html.size >= HTML_KEPT) this.html.delete(this.html.keys().next().value!);
    this.html.set(text, html);
    return html;
  }

  /** Whether block `index` is long enough to be drawn in pieces, if it is a paragraph or code. */
  oversized(index: number): boolean {
    const end = this.end(index);
    return this.lines.offsetOfLine(end) - this.lines.offsetOfLine(this.blocks[index].start) > PIECEWISE_CHARS;
  }

  /**
   * Block `index` in pieces, when it is oversized and a paragraph or code; null otherwise. The
   * pieces' HTML in order, between the opening and the closing, is exactly htmlOf(index).
   */
  piecesOf(index: number): BlockPieces | null {
    if (!this.oversized(index) || this.blocks[index].blank) return null;
    this.currentFolder();
    if (this.htmlVersion !== this.referencesVersion) {
      this.html.clear();
      this.pieces.clear();
      this.htmlVersion = this.referencesVersion;
    }
    const text = this.blockText(index);
    if (this.pieces.has(text)) {
      const known = this.pieces.get(text)!;
      this.pieces.delete(text);
      this.pieces.set(text, known);
      return known;
    }
    const parsed = this.renderer.parseBlocks(text, this.localAddress, this.references, this.madeIn);
    const pieces = parsed.starts.length === 0 ? null : parsed.pieces(0, PIECE_CHARS);
    if (this.pieces.size >= PIECES_KEPT) this.pieces.delete(this.pieces.keys().next().value!);
    this.pieces.set(text, pieces);
    return pieces;
  }

  private blockText(index: number): string {
    return this.lines.slice(this.blocks[index].start, Math.min(this.lines.lineCount, this.end(index) + 2));
  }

  /** Takes the new measured heights into the estimate of the others. */
  updateRatio(): void {
    let height = 0;
    let weight = 0;
    for (const block of this.blocks) {
      if (Number.isNaN(block.height)) continue;
      height += block.height;
      weight += block.weight;
    }
    if (weight <= 0 || height <= 0) return;
    const measured = height / weight;
    if (Math.abs(measured - this.ratio) > this.ratio * RATIO_TOLERANCE) this.ratio = measured;
  }

  /** Forgets every measured height, as after a change of width. */
  forgetHeights(): void {
    for (const block of this.blocks) {
      block.height = NaN;
      block.heldHeight = NaN;
    }
  }
}

/**
 * Until they are drawn, the blocks an edit made take the height of the blocks it replaced: one for
 * one when as many, else shared by weight. A keystroke away from the view then moves nothing
 * drawn, where a new estimate would shift the whole pane by a pixel and have it painted again.
 */
function holdHeights(added: ModelBlock[], heights: readonly number[]): void {
  if (added.length === 0 || heights.length === 0) return;
  if (added.length === heights.length) {
    added.forEach((block, i) => (block.heldHeight = heights[i]));
    return;
  }
  const total = heights.reduce((a, b) => a + b, 0);
  const weight = added.reduce((a, block) => a + block.weight, 0);
  for (const block of added) block.heldHeight = weight > 0 ? (total * block.weight) / weight : total / added.length;
}

function newBlock(start: number): ModelBlock {
  return { start, weight: 0, height: NaN, heldHeight: NaN, nodes: null, nodesHtml: null, definitions: null, blank: false };
}

/** New blocks at `starts`, each with the definitions on its lines. */
function withDefinitions(starts: readonly number[], definitions: readonly Definition[]): ModelBlock[] {
  const blocks = starts.map(newBlock);
  for (const { line, topLevel, label, reference } of definitions) {
    const index = countBelow(starts, line + 1) - 1;
    if (index < 0) continue;
    const block = blocks[index];
    (block.definitions ??= []).push({ label, reference });
    if (topLevel && line === block.start) block.blank = true;
  }
  return blocks;
}

function sameReferences(a: References | null, b: References | null): boolean {
  if (a === null || b === null) return a === b;
  const labels = Object.keys(a);
  if (labels.length !== Object.keys(b).length) return false;
  return labels.every((label) => label in b && a[label].href === b[label].href && a[label].title === b[label].title);
}
