// Rows grouped into plain block chunks. The engine lays out a block's children one after another,
// so a change among 33 000 sibling rows walks every one of them; among chunks of about a hundred
// rows it walks the chunks and the rows of one chunk. The chunks add no box of their own (no
// padding, border or margin), so the rows lay out exactly as they would without them.

/** The class of a chunk element, in the overlay and in the gutter. */
export const CHUNK_CLASS = 'chunk';

export interface ChunkBounds {
  /** Fewest rows in a chunk, unless it is the only one. */
  min: number;
  /** Rows per chunk when chunks are made anew. */
  target: number;
  /** Most rows in a chunk. */
  max: number;
}

// Smaller chunks shorten the walk over a chunk's rows, larger ones the walk over the chunks; at
// 33 000 rows, style and layout after a one-row change cost about the same from 32 to 256 rows
// per chunk and twice as much at 512.
export const overlayChunkBounds: ChunkBounds = { min: 32, target: 128, max: 256 };

/**
 * Sizes of the chunks for `count` rows: as few as keep each at most `target`, evenly filled, so
 * that every chunk but a single one holds more than half of `target`.
 */
export function chunkSizes(count: number, target: number): number[] {
  const chunks = Math.ceil(count / target);
  const base = Math.floor(count / chunks);
  const larger = count % chunks;
  return Array.from({ length: chunks }, (_, i) => (i < larger ? base + 1 : base));
}

/** The chunk elements around `items`, the i-th chunk holding the next `sizes[i]` of them. */
export function chunkMarkup(items: readonly string[], sizes: readonly number[]): string {
  let out = '';
  let next = 0;
  for (const size of sizes) {
    out += `<div class="${CHUNK_CLASS}">`;
    for (const end = next + size; next < end; next++) out += items[next];
    out += '</div>';
  }
  return out;
}

function newChunk(): HTMLElement {
  const chunk = document.createElement('div');
  chunk.className = CHUNK_CLASS;
  return chunk;
}

/** Moves a chunk's rows from `from` to its end into a fragment. */
function takeRows(chunk: Element, from = 0): DocumentFragment {
  const range = document.createRange();
  range.setStart(chunk, from);
  range.setEnd(chunk, chunk.childNodes.length);
  return range.extractContents();
}

function removeRows(chunk: Element, from: number, count: number): void {
  let row = chunk.children[from];
  for (let i = 0; i < count; i++) {
    const next = row.nextElementSibling!;
    row.remove();
    row = next;
  }
}

/** A container's rows, held in chunks whose sizes stay within bounds as rows come and go. */
export class ChunkedRows {
  private chunks: HTMLElement[] = [];
  /** Rows in each chunk, so a row is found by walking the chunks, not the rows. */
  private sizes: number[] = [];

  constructor(
    readonly container: HTMLElement,
    private readonly bounds: ChunkBounds = overlayChunkBounds,
  ) {}

  /** Whether the container still holds the chunks made here. */
  get intact(): boolean {
    const last = this.chunks.length > 0 ? this.chunks[this.chunks.length - 1] : null;
    return this.container.lastElementChild === last;
  }

  get rowCount(): number {
    let count = 0;
    for (const size of this.sizes) count += size;
    return count;
  }

  /** Replaces every row with `rows` (each one row element's markup), in one parse. */
  reset(rows: readonly string[]): void {
    this.sizes = chunkSizes(rows.length, this.bounds.target);
    this.container.innerHTML = chunkMarkup(rows, this.sizes);
    this.chunks = Array.from(this.container.children) as HTMLElement[];
  }

  /** Rows `start` up to `start + deleteCount` become `rows`. */
  splice(start: number, deleteCount: number, rows: readonly string[]): void {
    const { chunks, sizes } = this;
    if (chunks.length === 0) {
      this.reset(rows);
      return;
    }
    // The chunk that holds row `start`; past the last row, the end of the last chunk.
    let at = 0;
    let offset = start;
    while (at < chunks.length - 1 && offset >= sizes[at]) offset -= sizes[at++];

    let remaining = deleteCount;
    const inFirst = Math.min(sizes[at] - offset, remaining);
    removeRows(chunks[at], offset, inFirst);
    sizes[at] -= inFirst;
    remaining -= inFirst;
    let after = at + 1;
    while (remaining > 0 && after < chunks.length && sizes[after] <= remaining) {
      chunks[after].remove();
      remaining -= sizes[after++];
    }
    chunks.splice(at + 1, after - at - 1);
    sizes.splice(at + 1, after - at - 1);
    if (remaining > 0 && at + 1 < chunks.length) {
      removeRows(chunks[at + 1], 0, remaining);
      sizes[at + 1] -= remaining;
    }

    const chunk = chunks[at];
    if (sizes[at] + rows.length <= this.bounds.max) {
      const markup = rows.join('');
      if (offset === 0) chunk.insertAdjacentHTML('afterbegin', markup);
      else chunk.children[offset - 1].insertAdjacentHTML('afterend', markup);
      sizes[at] += rows.length;
      this.settle(at, at + 1);
      return;
    }
    // Too many rows for this chunk: they come in chunks of their own, between the rows of this
    // chunk before them and those after them.
    const tail = newChunk();
    tail.append(takeRows(chunk, offset));
    const tailSize = sizes[at] - offset;
    sizes[at] = offset;
    const added = chunkSizes(rows.length, this.bounds.target);
    chunk.insertAdjacentHTML('afterend', chunkMarkup(rows, added));
    const made: HTMLElement[] = [];
    for (let next = chunk.nextElementSibling; made.length < added.length; next = next!.nextElementSibling) {
      made.push(next as HTMLElement);
    }
    if (tailSize > 0) {
      made[made.length - 1].after(tail);
      made.push(tail);
      added.push(tailSize);
    }
    chunks.splice(at + 1, 0, ...made);
    sizes.splice(at + 1, 0, ...added);
    this.settle(at, at + made.length + 1);
  }

  /** Brings chunks `first` to `last` within bounds: splits large ones, merges small ones into a neighbour. */
  private settle(first: number, last: number): void {
    const { chunks, sizes } = this;
    const { min, max } = this.bounds;
    let i = Math.max(0, first);
    while (i <= last && i < chunks.length) {
      if (sizes[i] > max) {
        const added = this.split(i);
        last += added;
        i += added + 1;
      } else if (sizes[i] === 0 || (sizes[i] < min && chunks.length > 1)) {
        if (chunks.length === 1) {
          chunks[i].remove();
          chunks.length = sizes.length = 0;
          return;
        }
        // Into the smaller neighbour, so the merged chunk stays small where it can.
        const into = i === 0 ? 1 : i === chunks.length - 1 || sizes[i - 1] <= sizes[i + 1] ? i - 1 : i + 1;
        const rows = takeRows(chunks[i]);
        if (into < i) chunks[into].append(rows);
        else chunks[into].prepend(rows);
        sizes[into] += sizes[i];
        chunks[i].remove();
        chunks.splice(i, 1);
        sizes.splice(i, 1);
        // The merged chunk may now be too large: look at it again.
        i = Math.min(i, into);
        last = Math.max(last - 1, i);
      } else {
        i++;
      }
    }
  }

  /** Splits chunk `i` into evenly filled chunks; how many it added. */
  private split(i: number): number {
    const chunk = this.chunks[i];
    const pieces = chunkSizes(this.sizes[i], this.bounds.target);
    const made: HTMLElement[] = [];
    // From the end, so each piece is the chunk's tail when it is taken.
    let end = this.sizes[i];
    for (let p = pieces.length - 1; p > 0; p--) {
      end -= pieces[p];
      const piece = newChunk();
      piece.append(takeRows(chunk, end));
      made.unshift(piece);
    }
    chunk.after(...made);
    this.chunks.splice(i + 1, 0, ...made);
    this.sizes.splice(i, 1, ...pieces);
    return made.length;
  }
}
