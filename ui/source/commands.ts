// Editing commands on the source text. Each takes a snapshot first, so one undo reverses it,
// and ends by running the content-change pipeline as typing does. None of them does anything
// while the source pane is read-only.
import { subscribeDragDrop, type DragDropRecord } from '../host';
import { pastedPicture } from '../clipboard-pictures';
import { surroundings } from './surroundings';
import { takeSnapshot } from './history';
import { applyToSource, isSourceReadOnly, readSource } from './text';
import { syntaxTable, type SyntaxEntry } from './syntax-table';
import {
  firstPicturePath,
  imageMarkup,
  insertCodeBlock,
  insertTable,
  insertText,
  outdentLines,
  withBlockPrefix,
  wrapSelection,
  type TextState,
} from './transforms';

function edit(transform: (state: TextState) => TextState): void {
  if (isSourceReadOnly()) return;
  takeSnapshot();
  applyToSource(transform(readSource()));
}

const byKind: { [K in SyntaxEntry['kind']]: (entry: Extract<SyntaxEntry, { kind: K }>) => void } = {
  wrap: (e) => edit((s) => wrapSelection(s, e.prefix, e.suffix, e.placeholder)),
  block: (e) => applyBlockPrefix(e.block),
  codeblock: () => edit(insertCodeBlock),
  table: () => edit(insertTable),
};

export function applySyntaxEntry(entry: SyntaxEntry): void {
  (byKind[entry.kind] as (e: SyntaxEntry) => void)(entry);
}

/** Applies the first entry of that exact name; an unknown name does nothing. */
export function applySyntaxByName(name: string): void {
  const entry = syntaxTable.find((e) => e.name === name);
  if (entry) applySyntaxEntry(entry);
}

export function applyBlockPrefix(prefix: string): void {
  edit((s) => withBlockPrefix(s, prefix));
}

export function insertAtCaret(text: string): void {
  edit((s) => insertText(s, text));
}

export function outdentSelection(): void {
  edit(outdentLines);
}

export function insertImageLink(path: string): void {
  edit((s) => insertText(s, imageMarkup(path, surroundings().shownDocument().path)));
}

export function onDragDrop(record: DragDropRecord): void {
  if (surroundings().richTextActive() || record.type !== 'drop' || !Array.isArray(record.paths)) return;
  const path = firstPicturePath(record.paths);
  if (path !== null) insertImageLink(path);
}

/**
 * A paste that carries a picture: kept beside the document by the workspace, then linked at the
 * caret as it is by then. False for any other paste, which the pane handles as usual.
 */
export function pastePicture(event: ClipboardEvent): boolean {
  if (isSourceReadOnly()) return false;
  const picture = pastedPicture(event.clipboardData);
  if (picture === null) return false;
  event.preventDefault();
  void picture.then((found) => found && surroundings().storePicture(found, (address) => insertAtCaret(`![](${address})`)));
  return true;
}

/** Starts listening for dropped pictures; a failed subscription leaves drops ignored. */
export function subscribeImageDrop(): void {
  try {
    subscribeDragDrop(onDragDrop).catch(() => undefined);
  } catch {
    // No host facilities at all: drops are simply never reported.
  }
}
