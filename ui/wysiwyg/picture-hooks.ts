// What the workspace hands the rich-text editor's pictures: kept apart from the editor's own
// code, which loads later as a chunk of its own.

export interface WysiwygPictures {
  /** The file of the document the editor shows; null while untitled. */
  documentPath(): string | null;
  /**
   * Keeps a pasted picture beside the document and has `link` insert its address; the status
   * line says what came of it. 'unreadable': the clipboard held something that is neither text
   * nor a picture the engine reads.
   */
  store(picture: Blob | 'unreadable', link: (address: string) => void): Promise<void>;
}

let given: WysiwygPictures | null = null;

/** Start-up hands these over before the editor is built. */
export function setWysiwygPictures(pictures: WysiwygPictures): void {
  given = pictures;
}

export function wysiwygPictures(): WysiwygPictures | null {
  return given;
}
