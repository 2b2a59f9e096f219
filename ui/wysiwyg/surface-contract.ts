// What the rich-text editing logic asks of the editor that draws and edits the document.
import type { RichTextCommand } from './command-names';

/** A place in the source text: the caret, and what stands at the top of the view. */
export interface TextPlace {
  caret: number;
  top: number;
}

/** What the logic needs of the editor itself. */
export interface WysiwygSurface {
  /** Replaces the whole document; starts a fresh undo history and is never reported as a change. */
  load(text: string): void;
  /**
   * Loads a long text mostly off the page's thread: shows its first blocks at once where it can
   * and the rest in short steps, taking edits of what it shows meanwhile. Resolves, once the whole
   * document is in, with its revision as loaded (without those edits, which are then reported),
   * or with null when another load came first; rejects as load throws.
   */
  loadInSteps(text: string): Promise<unknown>;
  /**
   * While a long load is under way and what it shows was edited: appends the rest at once and
   * answers the revision as loaded, as the load's promise will. Null otherwise: nothing is done.
   */
  completeEditedLoad(): unknown;
  /** The current document, as a value that stays the same until the document changes. */
  revision(): unknown;
  /**
   * The whole document as Markdown: the current one, or the one of an earlier revision. Writing
   * the current one settles the change report: the next comes only after a further change.
   */
  markdown(revision?: unknown): string;
  focus(): void;
  setEditable(editable: boolean): void;
  /** Runs a formatting command where the caret is, as one undo step; false when it does not apply there. */
  command(name: RichTextCommand): boolean;
  /** Shows the block of the loaded text at `place.top` at the top and puts the caret in the block of `place.caret`. */
  revealPlace(place: TextPlace): void;
  /** Notes what the view shows at its top, while it is still shown, for placeInText. */
  notePlace(): void;
  /** The same two in the text the editor writes now (a block's start stands for the block); null when unknown. */
  placeInText(): TextPlace | null;
  /** Brings the `ordinal`-th heading of the document (in document order) to the top of the view, the caret at its start. */
  revealHeading(ordinal: number): void;
}

export interface SurfaceOptions {
  /** The change report, 200 ms after the last change of the document. */
  onChange(): void;
  /** The state the editor starts in. */
  editable: boolean;
}

export type SurfaceFactory = (options: SurfaceOptions) => Promise<WysiwygSurface>;
