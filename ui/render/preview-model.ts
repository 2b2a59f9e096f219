// The preview's model of a document: its top-level blocks as line ranges, outlined by the block
// parser in steps from the top, each with a measured or an estimated height. No tokens are kept
// for the whole document: a block's HTML is made from its own lines when it is drawn, and the
// references of the whole document stand fixed while it is parsed, so that it renders as it
// would inside the document.
import type { LineChange } from '../editor/line-changes';
import type { LocalAddress, MarkdownRenderer, References } from './markdown';
import { outlineStep, replacesMost, restartBlock, spliceBlocks, type TextLines } from './preview-blocks';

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
  /** The nodes the block became in #preview while drawn, and the HTML they were made from. */
  nodes: ChildNode[] | null;
  nodesHtml: string | null;
}

/** Nodes of blocks an edit removed, which the view may reuse for a block of the same HTML. */
export interface Orphan {
  nodes: ChildNode[];
  html: string;
}

// A line break costs about as much height as this many characters of a wrapped paragraph.
const LINE_WEIGHT = 30;
// Pixels per unit of weight before anything was measured.
const FIRST_RATIO = 0.4;
const HTML_KEPT = 256;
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

  constructor(
    private readonly renderer: MarkdownRenderer,
    public lines: ModelLines,
    private readonly localAddress?: LocalAddress,
  ) {}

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

  /** The weight of the lines not outlined yet. */
  pendingWeight(): number {
    return this.complete ? 0 : this.weightOf(this.outlinedTo, this.lines.lineCount);
  }

  heightOf(block: ModelBlock): number {
    return Number.isNaN(block.height) ? block.weight * this.ratio : block.height;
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
    for (const start of found.starts) this.blocks.push(newBlock(start));
    this.outlinedTo = found.next;
    for (let i = first; i < this.blocks.length; i++) this.blocks[i].weight = this.weightOf(this.blocks[i].start, this.end(i));
    if (found.references !== null) this.addReferences(found.references);
    return true;
  }

  // The first definition of a label wins, and steps go from the top.
  private addReferences(found: References): void {
    let added = false;
    this.references ??= {};
    for (const [label, target] of Object.entries(found)) {
      if (label in this.references) continue;
      this.references[label] = target;
      added = true;
    }
    if (added) this.referencesVersion++;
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
    if (splice === null || (this.references !== null && this.definedIn(before, starts, splice.from, splice.to, oldLineCount))) {
      // Without references, what was outlined before the edit stands; with them, a definition
      // may have gone, and only outlining it all again tells which remain.
      if (open && this.references === null) this.truncate(restartBlock(starts, change.from));
      else this.restart();
      return;
    }
    const through = splice.to > this.blocks.length;
    const added = splice.starts.map(newBlock);
    const removed = this.blocks.splice(splice.from, Math.min(splice.to, this.blocks.length) - splice.from, ...added);
    for (const block of removed) this.orphan(block);
    const after = splice.from + added.length;
    for (let i = after; i < this.blocks.length; i++) this.blocks[i].start += splice.shift;
    this.outlinedTo = !open || through ? this.lines.lineCount : this.outlinedTo + splice.shift;
    for (let i = Math.max(0, splice.from - 1); i < after; i++) this.blocks[i].weight = this.weightOf(this.blocks[i].start, this.end(i));
  }

  /** Whether the old lines of starts [from, to) may hold a link reference definition. */
  private definedIn(before: ModelLines, starts: readonly number[], from: number, to: number, oldLineCount: number): boolean {
    const first = from === 0 ? 0 : starts[from];
    const last = to < starts.length ? starts[to] : oldLineCount;
    return before.slice(first, last).includes(']:');
  }

  private truncate(index: number): void {
    const at = index === 0 ? 0 : this.blocks[index].start;
    this.orphanFrom(index);
    this.outlinedTo = at;
  }

  /**
   * The HTML of block `index`, made from its own lines and the first two of the next block: where
   * a block ends, as a list item's fence does, may depend on the line after it.
   */
  htmlOf(index: number): string {
    if (this.htmlVersion !== this.referencesVersion) {
      this.html.clear();
      this.htmlVersion = this.referencesVersion;
    }
    const end = this.end(index);
    const text = this.lines.slice(this.blocks[index].start, Math.min(this.lines.lineCount, end + 2));
    const known = this.html.get(text);
    if (known !== undefined) {
      // The most recently used entry goes last, the oldest first out.
      this.html.delete(text);
      this.html.set(text, known);
      return known;
    }
    const parsed = this.renderer.parseBlocks(text, this.localAddress, this.references);
    const html = parsed.starts.length === 0 ? '' : parsed.html(0);
    if (this.html.size >= HTML_KEPT) this.html.delete(this.html.keys().next().value!);
    this.html.set(text, html);
    return html;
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
    if (weight > 0 && height > 0) this.ratio = height / weight;
  }

  /** Forgets every measured height, as after a change of width. */
  forgetHeights(): void {
    for (const block of this.blocks) block.height = NaN;
  }
}

function newBlock(start: number): ModelBlock {
  return { start, weight: 0, height: NaN, nodes: null, nodesHtml: null };
}
