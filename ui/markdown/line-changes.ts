// Which lines an edit of the source text touched, so that each view can redo only those lines
// instead of the whole document. Every view keeps its own tracker: each one compares the document
// it last showed with the one it is asked to show now, so no view depends on another having run.
import { Text, type ChangeSet } from '@codemirror/state';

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

interface Transition {
  before: Text;
  after: Text;
  changes: ChangeSet;
}

// The source pane's recent edits, as the editor reported them: a view that was shown one
// document and is now asked for a later one finds what changed here instead of comparing texts.
const transitions: Transition[] = [];
const TRANSITIONS_KEPT = 64;

/** Records that `changes` turned `before` into `after`. */
export function recordChange(before: Text, after: Text, changes: ChangeSet): void {
  transitions.push({ before, after, changes });
  if (transitions.length > TRANSITIONS_KEPT) transitions.shift();
}

/** The recorded changes from `before` to `after`, composed, or null when the path is not known. */
function recordedChanges(before: Text, after: Text): ChangeSet | null {
  let end = transitions.length - 1;
  while (end >= 0 && transitions[end].after !== after) end--;
  let start = end;
  while (start >= 0 && transitions[start].before !== before) start--;
  if (start < 0) return null;
  let changes = transitions[start].changes;
  for (let i = start + 1; i <= end; i++) {
    if (transitions[i].before !== transitions[i - 1].after) return null;
    changes = changes.compose(transitions[i].changes);
  }
  return changes;
}

/** The lines that differ between two documents. */
function lineChange(before: Text, after: Text): LineChange | null {
  const changes = recordedChanges(before, after);
  if (changes !== null) {
    let fromA = -1;
    let toA = 0;
    let toB = 0;
    changes.iterChangedRanges((a1, a2, _b1, b2) => {
      if (fromA === -1) fromA = a1;
      toA = a2;
      toB = b2;
    });
    if (fromA === -1) return null;
    return { from: before.lineAt(fromA).number - 1, oldTo: before.lineAt(toA).number, newTo: after.lineAt(toB).number };
  }
  const oldText = before.toString();
  const newText = after.toString();
  if (oldText === newText) return null;
  const { prefix, suffix } = compareTexts(oldText, newText);
  return {
    from: before.lineAt(prefix).number - 1,
    oldTo: before.lineAt(oldText.length - suffix).number,
    newTo: after.lineAt(newText.length - suffix).number,
  };
}

function documentOf(text: string): Text {
  return Text.of(text.split('\n'));
}

/** A document as one view last showed it, with its LF-separated lines. */
export class LineTracker {
  private doc: Text = Text.empty;

  get text(): string {
    return this.doc.toString();
  }

  get length(): number {
    return this.doc.length;
  }

  get lineCount(): number {
    return this.doc.lines;
  }

  /** The line without its LF. */
  line(index: number): string {
    return this.doc.line(index + 1).text;
  }

  /** Lines `from` up to `to` (exclusive), joined by LF. */
  slice(from: number, to: number): string {
    if (to <= from) return '';
    return this.doc.sliceString(this.doc.line(from + 1).from, this.doc.line(to).to);
  }

  /** The code unit where line `index` begins; the text's length for the line count. */
  offsetOfLine(index: number): number {
    return index >= this.doc.lines ? this.doc.length : this.doc.line(index + 1).from;
  }

  /** The document as last shown. */
  get document(): Text {
    return this.doc;
  }

  /** The index of the line that holds code unit `offset`. */
  lineAt(offset: number): number {
    return this.doc.lineAt(offset).number - 1;
  }

  /** Starts tracking `next`; the lines that differ from the previous document, or null when none do. */
  update(next: Text | string): LineChange | null {
    const doc = typeof next === 'string' ? documentOf(next) : next;
    if (doc === this.doc) return null;
    const change = lineChange(this.doc, doc);
    this.doc = doc;
    return change;
  }
}
