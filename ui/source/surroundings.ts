// What the workspace hands the source pane when it builds it: the pane and its views report
// through this and never reach up into the workspace.

/** The document the pane shows, as its views keep their counts per document. */
export interface ShownDocument {
  readonly dirty: boolean;
  /** Its file; null while untitled. */
  readonly path: string | null;
}

export interface SourceSurroundings {
  /** The document whose text the pane holds now. */
  shownDocument(): ShownDocument;
  /** The text changed: by the user (`markUnsaved`) or by a command that acts as typing does. */
  edited(markUnsaved: boolean): void;
  /** The user typed: as `edited(true)`, but the other panes may follow after the pane's next frame. */
  typed(): void;
  scrolled(): void;
  /** True while the rich-text editor edits the document: the source pane's commands then stand still. */
  richTextActive(): boolean;
  /** The editor font size in whole pixels. */
  fontSize(): number;
  /**
   * A heading of the outline was chosen, the `ordinal`-th, on source line `line` (from 0): the
   * other surfaces that show the document bring it to their top.
   */
  headingChosen(ordinal: number, line: number): void;
  /** An entry of the syntax panel was chosen while the rich-text editor edits: its command of that name. */
  richTextCommand(name: string): void;
  /**
   * Keeps a pasted picture beside the document and has `link` insert its address; the status
   * line says what came of it. 'unreadable': the clipboard held something that is neither text
   * nor a picture the engine reads.
   */
  storePicture(picture: Blob | 'unreadable', link: (address: string) => void): Promise<void>;
}

let given: SourceSurroundings | null = null;

/** Kept from the pane's creation for the source modules. */
export function setSourceSurroundings(surroundings: SourceSurroundings): void {
  given = surroundings;
}

export function surroundings(): SourceSurroundings {
  if (!given) throw new Error('the source pane has not been created yet');
  return given;
}
