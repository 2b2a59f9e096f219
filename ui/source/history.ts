// Undo and redo by whole-text snapshots, grouped by time, one history for the whole window. A
// snapshot is the pane's immutable document, which shares its unchanged lines with the others.
import type { Text } from '@codemirror/state';
import { surroundings } from './surroundings';
import { isSourceReadOnly, setSourceText, sourceDoc } from './text';

export const UNDO_LIMIT = 200;
export const GROUPING_MS = 700;

export class EditHistory<T = Text> {
  private undoStack: T[] = [];
  private redoStack: T[] = [];
  private lastSnapshotTime = 0;

  constructor(private readonly now: () => number = Date.now) {}

  get undoDepth(): number {
    return this.undoStack.length;
  }

  get redoDepth(): number {
    return this.redoStack.length;
  }

  snapshot(text: T): void {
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
  undo(current: T): T | null {
    const previous = this.undoStack.pop();
    if (previous === undefined) return null;
    this.redoStack.push(current);
    return previous;
  }

  redo(current: T): T | null {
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
  history.snapshot(sourceDoc());
}

/** The grouping check of a user's edit, given the text as it was before the edit. */
export function beforeUserEdit(before: Text): void {
  if (history.startsNewStep()) history.snapshot(before);
}

function step(move: (current: Text) => Text | null): void {
  if (isSourceReadOnly()) return;
  const text = move(sourceDoc());
  if (text === null) return;
  setSourceText(text.toString());
  surroundings().edited(true);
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
