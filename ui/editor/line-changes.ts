// Which lines an edit of the source text touched, so that each view can redo only those lines
// instead of the whole document. Every view keeps its own tracker: each one compares the text it
// last showed with the text it is asked to show now, so no view depends on another having run.

/** Lines `from` up to `oldTo` (exclusive) of the previous text became lines `from` up to `newTo` of the new one. */
export interface LineChange {
  from: number;
  oldTo: number;
  newTo: number;
}

interface Comparison {
  before: string;
  after: string;
  prefix: number;
  suffix: number;
}

// Every view compares the same two texts after an edit; the first one pays for the scan.
let lastComparison: Comparison | null = null;

// Halving the range with comparisons of whole slices, which the engine does natively, is an
// order of magnitude quicker on a long text than comparing code unit by code unit.
function commonPrefix(a: string, b: string): number {
  let low = 0;
  let high = Math.min(a.length, b.length);
  while (high - low > 64) {
    const mid = (low + high) >>> 1;
    if (a.slice(low, mid) === b.slice(low, mid)) low = mid;
    else high = mid;
  }
  while (low < high && a.charCodeAt(low) === b.charCodeAt(low)) low++;
  return low;
}

function commonSuffix(a: string, b: string, prefix: number): number {
  let low = 0;
  let high = Math.min(a.length, b.length) - prefix;
  while (high - low > 64) {
    const mid = (low + high) >>> 1;
    if (a.slice(a.length - mid, a.length - low) === b.slice(b.length - mid, b.length - low)) low = mid;
    else high = mid;
  }
  while (low < high && a.charCodeAt(a.length - 1 - low) === b.charCodeAt(b.length - 1 - low)) low++;
  return low;
}

/** The unchanged code units at the start and at the end of two texts, never overlapping. */
export function compareTexts(before: string, after: string): { prefix: number; suffix: number } {
  const last = lastComparison;
  if (last !== null && last.before === before && last.after === after) return last;
  const prefix = commonPrefix(before, after);
  const suffix = commonSuffix(before, after, prefix);
  lastComparison = { before, after, prefix, suffix };
  return lastComparison;
}

/** A text with the offset where each of its LF-separated lines starts. */
export class LineTracker {
  private current = '';
  private starts: number[] = [0];

  get text(): string {
    return this.current;
  }

  get lineCount(): number {
    return this.starts.length;
  }

  /** The line without its LF. */
  line(index: number): string {
    const end = index + 1 < this.starts.length ? this.starts[index + 1] - 1 : this.current.length;
    return this.current.slice(this.starts[index], end);
  }

  /** The index of the line that holds code unit `offset`. */
  lineAt(offset: number): number {
    let low = 0;
    let high = this.starts.length - 1;
    while (low < high) {
      const mid = (low + high + 1) >> 1;
      if (this.starts[mid] <= offset) low = mid;
      else high = mid - 1;
    }
    return low;
  }

  /** Starts tracking `next`; the lines that differ from the previous text, or null when none do. */
  update(next: string): LineChange | null {
    const before = this.current;
    if (before === next) return null;
    const { prefix, suffix } = compareTexts(before, next);
    const oldEnd = before.length - suffix;
    const newEnd = next.length - suffix;
    const from = this.lineAt(prefix);
    const oldTo = this.lineAt(oldEnd) + 1;

    // Lines before `from` keep their starts; the changed stretch gets new ones; the lines after
    // it are the same lines, moved by the change in length.
    const fresh: number[] = [];
    for (let lf = next.indexOf('\n', this.starts[from]); lf !== -1 && lf < newEnd; lf = next.indexOf('\n', lf + 1)) {
      fresh.push(lf + 1);
    }
    const shift = next.length - before.length;
    const moved = this.starts.slice(oldTo);
    for (let i = 0; i < moved.length; i++) moved[i] += shift;
    this.starts.length = from + 1;
    for (const start of fresh) this.starts.push(start);
    for (const start of moved) this.starts.push(start);

    this.current = next;
    return { from, oldTo, newTo: from + 1 + fresh.length };
  }
}
