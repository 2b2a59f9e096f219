// Undo and redo by whole-text snapshots, grouped by time, one history for the whole window.
import { runContentChange } from '../workspace/pipeline';
import { isSourceReadOnly, setSourceText, sourceText } from './source-text';

export const UNDO_LIMIT = 200;
export const GROUPING_MS = 700;

export class EditHistory {
  private undoStack: string[] = [];
  private redoStack: string[] = [];
  private lastSnapshotTime = 0;

  constructor(private readonly now: () => number = Date.now) {}

  get undoDepth(): number {
    return this.undoStack.length;
  }

  get redoDepth(): number {
    return this.redoStack.length;
  }

  snapshot(text: string): void {
    this.undoStack.push(text);
    if (this.undoStack.length > UNDO_LIMIT) this.undoStack.shift();
    this.redoStack.length = 0;
    this.lastSnapshotTime = this.now();
  }

  /** Typed input opens a new undo step only once the window since the last snapshot has passed. */
  startsNewStep(): boolean {
    return this.now() - this.lastSnapshotTime >= GROUPING_MS;
  }

  /** The text to show after an undo, or null when there is nothing to undo. */
  undo(current: string): string | null {
    const previous = this.undoStack.pop();
    if (previous === undefined) return null;
    this.redoStack.push(current);
    return previous;
  }

  redo(current: string): string | null {
    const next = this.redoStack.pop();
    if (next === undefined) return null;
    this.undoStack.push(current);
    return next;
  }

  reset(): void {
    this.undoStack = [];
    this.redoStack = [];
    this.lastSnapshotTime = 0;
  }
}

let history = new EditHistory();

/** Replaces the window's history; for tests that drive the clock. */
export function useHistory(replacement: EditHistory): void {
  history = replacement;
}

export function takeSnapshot(): void {
  history.snapshot(sourceText());
}

/** The before-input handler of #source: the grouping check of typed input. */
export function onSourceBeforeInput(): void {
  if (history.startsNewStep()) takeSnapshot();
}

function step(move: (current: string) => string | null): void {
  if (isSourceReadOnly()) return;
  const text = move(sourceText());
  if (text === null) return;
  setSourceText(text);
  runContentChange(true);
}

export function undo(): void {
  step((current) => history.undo(current));
}

export function redo(): void {
  step((current) => history.redo(current));
}

export function resetHistory(): void {
  history.reset();
}
