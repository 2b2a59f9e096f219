// The text each top-level block of a loaded document was parsed from. The editor's nodes are
// immutable and shared between its states, so a block the user did not touch is the very node
// that was loaded: its own text is written back for it, byte for byte, with the text between
// blocks (blank lines, reference definitions). Only the blocks an edit replaced are written
// again, and those in their own style where the edit allows (block-merge.ts).
import type { Node, Schema } from '@milkdown/prose/model';
import { mergeEdit } from './block-merge';
import { writeBlocks, type SerialiseDocument } from './serialise';

/** Where a top-level block stands in the loaded text: [start, end) in characters. */
export type Span = readonly [number, number];

/** The editor's parser: a text to its document. */
export type ParseDocument = (text: string) => Node;

/** Attributes the editor sets from a block's place in the document, not from its text. */
const PLACE_ATTRIBUTES = new Set(['id']);

/** A gap starts where a block's last line ends: a blank line takes two line breaks. */
const hasBlankLine = (gap: string) => /\n[ \t]*\r?\n/.test(gap);

/**
 * A gap next to a block written anew. Between two blocks it must hold a blank line, and what
 * stands in it (definitions) a blank line on each side; at the text's start or end anything goes.
 */
function separator(gap: string, start: boolean, end: boolean): string {
  if (gap.trim() === '') return start || end || hasBlankLine(gap) ? gap : '\n\n';
  let text = gap;
  if (!start && !/^[ \t]*\r?\n[ \t]*\r?\n/.test(text)) text = `\n\n${text.trimStart()}`;
  if (!end && !/\r?\n[ \t]*\r?\n[ \t]*$/.test(text)) text = `${text.trimEnd()}\n\n`;
  return text;
}

/** The index of the block among `spans` that holds `offset`, or the last one before it (0 for none). */
export function blockOfOffset(spans: readonly Span[], offset: number): number {
  let low = 0;
  let high = spans.length - 1;
  while (low < high) {
    const middle = (low + high + 1) >> 1;
    if (spans[middle][0] <= offset) low = middle;
    else high = middle - 1;
  }
  return Math.max(0, low);
}

/** An empty paragraph is written as nothing and read as nothing. */
const isEmptyParagraph = (node: Node) => node.type.name === 'paragraph' && node.content.size === 0;

/**
 * Whether an attribute can differ without the text showing it: ids, and whether an item of one
 * block is spread (there is nothing to put a blank line between).
 */
const unwritten = (node: Node, key: string) => PLACE_ATTRIBUTES.has(key) || (key === 'spread' && node.type.name === 'list_item' && node.childCount <= 1);

/** The same content as the parser would give for the same text; ids left aside. */
export function sameContent(a: Node, b: Node): boolean {
  if (a === b) return true;
  if (a.type.name !== b.type.name || a.childCount !== b.childCount || a.text !== b.text) return false;
  for (const key of new Set([...Object.keys(a.attrs), ...Object.keys(b.attrs)])) {
    if (!unwritten(a, key) && JSON.stringify(a.attrs[key]) !== JSON.stringify(b.attrs[key])) return false;
  }
  if (a.marks.length !== b.marks.length || a.marks.some((mark, i) => !mark.eq(b.marks[i]))) return false;
  for (let i = 0; i < a.childCount; i++) if (!sameContent(a.child(i), b.child(i))) return false;
  return true;
}

/** A stretch of the new document between two blocks kept from the loaded one. */
interface Region {
  /** Loaded blocks around it (-1: the start; the block count: the end). */
  before: number;
  after: number;
  /** The new document's blocks in it, [from, to). */
  from: number;
  to: number;
}

export class KeptText {
  private readonly index = new Map<Node, number>();
  /** Every reference definition and the like, which a piece of the text needs to read as the whole does. */
  private readonly definitions: string;

  private constructor(
    private readonly text: string,
    private readonly blocks: readonly Node[],
    private readonly spans: readonly Span[],
    private readonly serialise: SerialiseDocument,
    private readonly parse: ParseDocument,
    private readonly schema: Schema,
  ) {
    blocks.forEach((block, i) => this.index.has(block) || this.index.set(block, i));
    this.definitions = Array.from({ length: blocks.length + 1 }, (_, i) => this.gap(i).trim())
      .filter((gap) => gap !== '')
      .join('\n\n');
  }

  /** The loaded document's blocks with their places; null when they do not match one to one. */
  static of(text: string, doc: Node, spans: readonly Span[], serialise: SerialiseDocument, parse: ParseDocument): KeptText | null {
    // A text of no blocks (blank, or definitions only) gives the one empty paragraph to type in.
    const blank = spans.length === 0 && doc.childCount === 1 && doc.child(0).type.name === 'paragraph' && doc.child(0).content.size === 0;
    if (blank) return new KeptText(text, [], [], serialise, parse, doc.child(0).type.schema);
    if (spans.length !== doc.childCount) return null;
    let end = 0;
    for (const [from, to] of spans) {
      if (!(from >= end && to >= from && to <= text.length)) return null;
      end = to;
    }
    const blocks: Node[] = [];
    doc.forEach((block) => blocks.push(block));
    return new KeptText(text, blocks, spans, serialise, parse, doc.type.schema);
  }

  /** The loaded blocks that hold the two offsets of the loaded text (or the last block before each). */
  blockIndexes(place: { top: number; caret: number }): { top: number; caret: number } {
    return { top: blockOfOffset(this.spans, place.top), caret: blockOfOffset(this.spans, place.caret) };
  }

  /** The loaded text of block `i`. */
  private own(i: number): string {
    return this.text.slice(this.spans[i][0], this.spans[i][1]);
  }

  /** The text before block `i` and after the one before it; `gap(count)` is the text's end. */
  private gap(i: number): string {
    const from = i === 0 ? 0 : this.spans[i - 1][1];
    const to = i === this.spans.length ? this.text.length : this.spans[i][0];
    return this.text.slice(from, to);
  }

  /**
   * The Markdown of `doc`, a later state of the loaded document; null when a changed stretch can
   * be written only by writing the whole document.
   */
  markdown(doc: Node): string | null {
    return this.written(doc)?.text ?? null;
  }

  /**
   * The Markdown of `doc` with where each of its top-level blocks starts in it (a block of a
   * changed stretch at the stretch's start); null as for markdown.
   */
  written(doc: Node): { text: string; starts: number[] } | null {
    // The same document asked for again (its report, then leaving): written once.
    if (this.last?.doc === doc) return this.last.result;
    const result = this.writeDocument(doc);
    this.last = { doc, result };
    return result;
  }

  private last: { doc: Node; result: { text: string; starts: number[] } | null } | null = null;

  private writeDocument(doc: Node): { text: string; starts: number[] } | null {
    const blocks: Node[] = [];
    doc.forEach((block) => blocks.push(block));
    // The editor keeps an empty paragraph at the end to type into; the serialiser leaves it out too.
    const last = blocks.at(-1);
    if (last && last.type.name === 'paragraph' && last.content.size === 0 && !this.index.has(last)) blocks.pop();

    const out: string[] = [];
    const starts: number[] = [];
    let length = 0;
    const push = (text: string) => {
      out.push(text);
      length += text.length;
    };
    let before = -1;
    let from = 0;
    const count = this.blocks.length;
    const close = (after: number, to: number): boolean => {
      if (before >= 0) push(this.own(before));
      const region: Region = { before, after, from, to };
      const text = after - before === 1 && to === from ? this.gap(after) : this.cachedRegion(region, blocks);
      if (text === null) return false;
      // The stretch's blocks start after the blank lines that lead into it.
      const lead = text.length - text.trimStart().length;
      for (let i = from; i < to; i++) starts[i] = length + lead;
      push(text);
      if (after < count) starts[to] = length;
      return true;
    };
    for (let i = 0; i < blocks.length; i++) {
      const kept = this.index.get(blocks[i]);
      if (kept === undefined || kept <= before) continue;
      if (!close(kept, i)) return null;
      before = kept;
      from = i + 1;
    }
    if (!close(count, blocks.length)) return null;
    return { text: out.join(''), starts };
  }

  /** Stretches written before, by their first new block: each report writes only what changed since. */
  private readonly regions = new WeakMap<Node, { region: Region; nodes: readonly Node[]; text: string | null }>();

  private cachedRegion(region: Region, blocks: readonly Node[]): string | null {
    const nodes = blocks.slice(region.from, region.to);
    if (nodes.length === 0) return this.region(region, blocks);
    const known = this.regions.get(nodes[0]);
    const same =
      known !== undefined &&
      known.region.before === region.before &&
      known.region.after === region.after &&
      known.nodes.length === nodes.length &&
      known.nodes.every((node, i) => node === nodes[i]);
    if (same) return known.text;
    const text = this.region(region, blocks);
    this.regions.set(nodes[0], { region: { ...region }, nodes, text });
    return text;
  }

  /** A changed stretch: in its own style where that reads as the new blocks, else as the editor writes them. */
  private region(region: Region, blocks: readonly Node[]): string | null {
    for (const styled of [true, false]) {
      const text = this.write(region, blocks, styled);
      if (text !== null && this.reads(region, blocks, text)) return text;
    }
    return null;
  }

  private write(region: Region, blocks: readonly Node[], styled: boolean): string | null {
    const { before, after, from, to } = region;
    const count = this.blocks.length;
    const old = after - before - 1;
    const added = to - from;
    // Loaded and new blocks of the same kinds at each end are taken as the same blocks edited.
    let front = 0;
    let back = 0;
    if (styled) {
      const sameKind = (o: number, n: number) => this.blocks[o].type === blocks[n].type;
      while (front < Math.min(old, added) && sameKind(before + 1 + front, from + front)) front++;
      while (back < Math.min(old, added) - front && sameKind(after - 1 - back, to - 1 - back)) back++;
    }
    const doc = this.schema.topNodeType.create();
    const written = (nodes: readonly Node[]) => writeBlocks(this.serialise, doc, nodes);
    const edited = (o: number, n: number) => {
      const text = written([blocks[n]]);
      return mergeEdit(written([this.blocks[o]]), this.own(o), text) ?? text;
    };

    try {
      const out: string[] = [this.gap(before + 1)];
      for (let i = 0; i < front; i++) out.push(edited(before + 1 + i, from + i), this.gap(before + 2 + i));
      // The blocks between the pairs: loaded ones removed, new ones written as the editor writes them.
      const first = before + 1 + front;
      const afterMiddle = after - back;
      const middle = blocks.slice(from + front, to - back).filter((block) => !isEmptyParagraph(block));
      if (afterMiddle > first || middle.length > 0) {
        // What leads into the middle was written last; the gap after it decides what follows.
        const lead = out.pop()!;
        // Blocks added at the end end as the text did (what stood there stays before them).
        const ending = lead.slice(lead.trimEnd().length) || (count === 0 ? '\n' : '');
        const tail = afterMiddle > first ? this.gap(afterMiddle) : afterMiddle < count ? '\n\n' : ending;
        const content = [...(middle.length > 0 ? [written(middle)] : []), ...this.keptBetween(first, afterMiddle)];
        const [start, end] = [first === 0, afterMiddle === count];
        if (content.length === 0) out.push(separator(start || !end ? lead : tail, start, end));
        else out.push(separator(lead, start, false), content.join('\n\n'), separator(tail, false, end));
      }
      for (let i = back; i > 0; i--) out.push(edited(after - i, to - i), this.gap(after - i + 1));
      return out.join('');
    } catch {
      return null;
    }
  }

  /** What stood between the removed loaded blocks `first` to `end` - 1 that is not a block (definitions). */
  private keptBetween(first: number, end: number): string[] {
    const kept: string[] = [];
    for (let i = first + 1; i < end; i++) {
      const gap = this.gap(i).trim();
      if (gap !== '') kept.push(gap);
    }
    return kept;
  }

  /** True when the stretch, with the kept blocks around it, reads as the new blocks there. */
  private reads(region: Region, blocks: readonly Node[], text: string): boolean {
    const { before, after, from, to } = region;
    const expected = [...(before >= 0 ? [this.blocks[before]] : []), ...blocks.slice(from, to).filter((block) => !isEmptyParagraph(block)), ...(after < this.blocks.length ? [this.blocks[after]] : [])];
    const whole = (before >= 0 ? this.own(before) : '') + text + (after < this.blocks.length ? this.own(after) : '');
    let parsed: Node;
    try {
      parsed = this.parse(this.definitions === '' ? whole : `${whole}\n\n${this.definitions}\n`);
    } catch {
      return false;
    }
    const got: Node[] = [];
    parsed.forEach((block) => got.push(block));
    if (expected.length === 0) return got.length === 1 && got[0].type.name === 'paragraph' && got[0].content.size === 0;
    return got.length === expected.length && got.every((block, i) => sameContent(block, expected[i]));
  }
}
