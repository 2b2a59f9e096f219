// The open documents, in tab order, and which one is active. The source pane holds the active
// document's text; the others live in their records.
import type { Text } from '@codemirror/state';
import { joinLines, keepSourceState, sourceDoc } from '../source/text';
import { isWysiwygActive, takeWysiwygEdits } from '../wysiwyg/mode';

export const DOCUMENT_LIMIT = 5;
export const UNTITLED = '未命名.md';

export interface FileStamp {
  mtime_ms: number;
  len: number;
}

/** How a file was read when its text does not hold every byte of it as it was. */
export interface Decoding {
  encoding: string;
  /** Malformed sequences the decoder replaced with U+FFFD. */
  replaced: number;
  nuls: number;
}

export interface Document {
  readonly id: number;
  path: string | null;
  title: string;
  /** For the active document, the pane's text as of the last `storeSourceText`. */
  content: string;
  dirty: boolean;
  lastStat: FileStamp | null;
  /** Set while writing the text back would damage the file: no autosave, and a save asks first. */
  protection: Decoding | null;
}

let documents: Document[] = [];
let activeId = 0;
let nextId = 1;

/** The open documents in tab order (a live view: do not change it directly). */
export function documentList(): readonly Document[] {
  return documents;
}

export function activeDocumentId(): number {
  return activeId;
}

export function findDocument(id: number): Document | undefined {
  return documents.find((d) => d.id === id);
}

export function setActiveDocument(id: number): void {
  activeId = id;
}

/** Appends a new untitled document and makes it active; checks no limit and shows nothing. */
export function createDocument(): Document {
  let content = '';
  // The lines `content` was last joined from.
  let joinedFrom: Text | undefined;
  const doc: Document = {
    id: nextId++,
    path: null,
    title: UNTITLED,
    get content() {
      const lines = paneLines.get(doc);
      if (lines !== undefined && lines !== joinedFrom) {
        content = joinLines(lines);
        joinedFrom = lines;
      }
      return content;
    },
    set content(text: string) {
      paneLines.delete(doc);
      joinedFrom = undefined;
      content = text;
    },
    dirty: false,
    lastStat: null,
    protection: null,
  };
  documents.push(doc);
  activeId = doc.id;
  return doc;
}

export function removeDocument(id: number): void {
  documents = documents.filter((d) => d.id !== id);
}

export function activeDocument(): Document {
  return findDocument(activeId) ?? createDocument();
}

// A text taken from the pane stays the pane's line tree until something reads it as one string:
// the tab cache, written every few hundred milliseconds while typing, never needs the string.
const paneLines = new WeakMap<Document, Text>();

/** The pane's lines `doc`'s text was last taken from; null when it was set as a string since. */
export function documentLines(doc: Document): Text | null {
  return paneLines.get(doc) ?? null;
}

/** Copies the source text into the active document, after any pending rich-text edits. */
export function storeSourceText(): void {
  if (isWysiwygActive()) takeWysiwygEdits();
  const doc = activeDocument();
  paneLines.set(doc, sourceDoc());
  keepSourceState(doc);
}

/** Empties the list and restarts the ids; for tests. */
export function resetDocumentList(): void {
  documents = [];
  activeId = 0;
  nextId = 1;
}
