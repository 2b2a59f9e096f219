// The rich-text editor's Markdown, one top-level block at a time. The editor's nodes are immutable
// and shared between its states, so a block's Markdown is kept with the block itself and a change
// report writes again only the blocks an edit replaced.
//
// The whole document's Markdown is its top-level blocks' Markdown joined by one blank line, with a
// final line break: that is how the serialiser joins blocks at the top level. Two things depend on
// neighbours: the serialiser leaves out a last paragraph that is empty, and a list's bullet
// depends on the list written just before it, which may also be one inside the block after a
// list. So a list and the block after it are written together. Each piece is written by the
// editor's own serialiser, followed by a paragraph whose Markdown is known, so the piece ends
// exactly where that paragraph's blank line starts.
import type { Node } from '@milkdown/prose/model';

/** The editor's serialiser: a document to its Markdown. */
export type SerialiseDocument = (doc: Node) => string;

const LIST_TYPES = new Set(['bullet_list', 'ordered_list']);
const FOLLOWER_TEXT = 'x';
const FOLLOWER_MARKDOWN = `\n\n${FOLLOWER_TEXT}\n`;

/**
 * Runs not written yet are written up to this many per call of the serialiser, each followed by a
 * paragraph of a word no document is likely to hold, where the text is cut: a call costs much
 * beyond its blocks (block by block took 1.5-2 times as long as the whole document at once), and
 * the paragraph between two runs makes the serialiser forget the list before it, as the start of
 * a document does. A batch whose cuts cannot all be found is written run by run.
 */
const BATCH_RUNS = 32;
export const BATCH_MARKER_TEXT = 'velumenrunend7f3a9c';
const BATCH_MARKER_MARKDOWN = `\n\n${BATCH_MARKER_TEXT}\n`;

interface Piece {
  /** The blocks written together; the first is the key. */
  nodes: readonly Node[];
  text: string;
}

/** The runs of top-level blocks written together, as [from, to) child indexes. */
function* runs(doc: Node): Generator<[number, number]> {
  let count = doc.childCount;
  const last = count > 0 ? doc.child(count - 1) : null;
  if (last?.type.name === 'paragraph' && last.content.size === 0) count--;
  for (let from = 0; from < count; ) {
    let to = from + 1;
    while (to < count && LIST_TYPES.has(doc.child(to - 1).type.name)) to++;
    yield [from, to];
    from = to;
  }
}

function sameNodes(piece: Piece, doc: Node, from: number, to: number): boolean {
  if (piece.nodes.length !== to - from) return false;
  for (let i = from; i < to; i++) if (piece.nodes[i - from] !== doc.child(i)) return false;
  return true;
}

export class BlockSerialiser {
  private pieces = new WeakMap<Node, Piece>();

  constructor(private readonly serialise: SerialiseDocument) {}

  /** The document's Markdown, equal to the serialiser's for the whole document. */
  markdown(doc: Node): string {
    try {
      const all = [...runs(doc)];
      const known = all.map(([from, to]) => this.written(doc, from, to));
      const unknown = all.filter((_, i) => known[i] === undefined);
      for (let i = 0; i < unknown.length; i += BATCH_RUNS) this.writeRuns(doc, unknown.slice(i, i + BATCH_RUNS));
      const texts = all.map(([from, to], i) => known[i] ?? this.piece(doc, from, to));
      const joined = texts.join('\n\n');
      return joined === '' || /[\n\r]$/.test(joined) ? joined : `${joined}\n`;
    } catch {
      // A block the follower paragraph cannot be told from: the whole document, as the editor writes it.
      return this.serialise(doc);
    }
  }

  /**
   * Writes the blocks of the document not written yet, until `stop` says so between two of them.
   * Returns true once every block is written.
   */
  warm(doc: Node, stop: () => boolean): boolean {
    const wanted: [number, number][] = [];
    // False when a block cannot be written apart: the whole document is then written when asked.
    const write = () => {
      try {
        this.writeRuns(doc, wanted.splice(0));
        return true;
      } catch {
        return false;
      }
    };
    for (const run of runs(doc)) {
      if (this.written(doc, run[0], run[1]) !== undefined) continue;
      if (wanted.length === 0 && stop()) return false;
      wanted.push(run);
      if (wanted.length === BATCH_RUNS && !write()) return true;
    }
    if (wanted.length > 0) write();
    return true;
  }

  /** Forgets every written block; for a new editor. */
  clear(): void {
    this.pieces = new WeakMap();
  }

  /** The run's Markdown when it is written already. */
  private written(doc: Node, from: number, to: number): string | undefined {
    const piece = this.pieces.get(doc.child(from));
    return piece !== undefined && sameNodes(piece, doc, from, to) ? piece.text : undefined;
  }

  /** Writes the given runs, which are not known yet, in one call where the cuts are found. */
  private writeRuns(doc: Node, wanted: [number, number][]): void {
    if (wanted.length < 2) {
      for (const [from, to] of wanted) this.piece(doc, from, to);
      return;
    }
    const schema = doc.type.schema;
    const marker = schema.nodes.paragraph.create(null, schema.text(BATCH_MARKER_TEXT));
    const groups = wanted.map(([from, to]) => Array.from({ length: to - from }, (_, i) => doc.child(from + i)));
    const parts = this.serialise(doc.type.create(doc.attrs, groups.flatMap((nodes) => [...nodes, marker]))).split(BATCH_MARKER_MARKDOWN);
    // Each run's text, the ones after the first still starting with their blank line's second
    // break, then nothing after the last marker.
    const cut = parts.length === groups.length + 1 && parts[groups.length] === '' && parts.slice(1, -1).every((part) => part.startsWith('\n'));
    if (!cut) {
      for (const [from, to] of wanted) this.piece(doc, from, to);
      return;
    }
    groups.forEach((nodes, i) => this.pieces.set(nodes[0], { nodes, text: i === 0 ? parts[0] : parts[i].slice(1) }));
  }

  private piece(doc: Node, from: number, to: number): string {
    const first = doc.child(from);
    const cached = this.pieces.get(first);
    if (cached && sameNodes(cached, doc, from, to)) return cached.text;
    const nodes: Node[] = [];
    for (let i = from; i < to; i++) nodes.push(doc.child(i));
    const text = this.write(doc, nodes);
    this.pieces.set(first, { nodes, text });
    return text;
  }

  private write(doc: Node, nodes: Node[]): string {
    return writeBlocks(this.serialise, doc, nodes);
  }
}

/**
 * Top-level blocks of `doc` written as the editor writes them at the start of a document, without
 * the blank line that would follow them; throws when the text cannot be told from what follows.
 */
export function writeBlocks(serialise: SerialiseDocument, doc: Node, nodes: readonly Node[]): string {
  const schema = doc.type.schema;
  const follower = schema.nodes.paragraph.create(null, schema.text(FOLLOWER_TEXT));
  const written = serialise(doc.type.create(doc.attrs, [...nodes, follower]));
  if (!written.endsWith(FOLLOWER_MARKDOWN)) throw new Error('a block runs into the paragraph after it');
  return written.slice(0, -FOLLOWER_MARKDOWN.length);
}
