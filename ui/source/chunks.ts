// A figure per chunk of lines of the source document, kept for every chunk an edit left alone.
// The editor keeps its document as a tree of chunks of up to 32 lines, shared between a document
// and the next wherever an edit did not reach, so keeping a figure per tree node makes an edit
// cost only the chunks it changed and the few nodes above them, at any length of text.
import type { Text } from '@codemirror/state';

export interface ChunkFigures<V> {
  /** The figure of a chunk from its lines (no line spans two chunks: LF stands between them). */
  leaf(lines: readonly string[]): V;
  /** The figure of a node from its children's, in order. */
  branch(children: readonly V[]): V;
}

/** The time to stop at, in the clock of `performance.now()`. */
export type Deadline = number;

/**
 * How long one slice of a first count may run: the slice in the edit's own task is short, as the
 * preview shares that frame; the later ones stay well under a long task.
 */
export const sliceBudget = { firstMs: 4, laterMs: 10 };

/** Work done in slices, each in its own task, until it reports that it is done. */
export class SlicedWork {
  private timer: ReturnType<typeof setTimeout> | null = null;

  /** Runs `step` at once and in later tasks until it returns true; replaces any work underway. */
  start(step: (deadline: Deadline) => boolean): void {
    this.cancel();
    if (step(performance.now() + sliceBudget.firstMs)) return;
    const next = () => {
      this.timer = null;
      if (!step(performance.now() + sliceBudget.laterMs)) this.timer = setTimeout(next, 0);
    };
    this.timer = setTimeout(next, 0);
  }

  cancel(): void {
    if (this.timer !== null) clearTimeout(this.timer);
    this.timer = null;
  }
}

export class ChunkTree<V> {
  private figures = new WeakMap<Text, V>();

  constructor(private readonly rules: ChunkFigures<V>) {}

  /** The figure of `node` if it is known already. */
  known(node: Text): V | undefined {
    return this.figures.get(node);
  }

  /**
   * The figure of `node`, or null when `deadline` passed first. Whatever was computed stays, so
   * the next call goes on where this one stopped; each call computes one chunk at least.
   */
  figure(node: Text, deadline: Deadline = Infinity): V | null {
    this.worked = false;
    return this.walk(node, deadline);
  }

  private worked = false;

  private walk(node: Text, deadline: Deadline): V | null {
    const kept = this.figures.get(node);
    if (kept !== undefined) return kept;
    const children = node.children;
    let value: V;
    if (children === null) {
      value = this.rules.leaf(node.toJSON());
      this.worked = true;
    } else {
      const parts: V[] = [];
      for (const child of children) {
        if (this.worked && !this.figures.has(child) && performance.now() > deadline) return null;
        const part = this.walk(child, deadline);
        if (part === null) return null;
        parts.push(part);
      }
      value = this.rules.branch(parts);
    }
    this.figures.set(node, value);
    return value;
  }

  /** Forgets every figure. */
  clear(): void {
    this.figures = new WeakMap();
  }
}
