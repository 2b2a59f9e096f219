// Watching the active document's file for changes made by other programs, and the dialog that
// asks which side wins.
import { setSourceReadOnly } from '../source/text';
import { refreshStatistics } from '../source/statistics';
import { callCommand, errorText } from '../host';
import { fileNameOf } from '../paths';
import { activeDocument, type Document } from './document-list';
import { setWysiwygEditable } from '../wysiwyg/mode';
import {
  invalidatePendingStats,
  isSaving,
  lookUp,
  refreshFileStamp,
  stillCurrent,
  ticketFor,
} from './file-stamp';
import { decodingOf, protectedReloadMessage, type ReadReport } from './protection';
import { page } from '../page';
import { showStatus } from '../status';
import { refreshTabMark, refreshTabMarks } from './tab-bar';
import { showDocument } from './show-document';

export const CONFLICT_MESSAGE = '检测到文件在外部被修改，请选择以哪边为准';
export const KEPT_MESSAGE = '已保留编辑器内容（未保存，保存时将覆盖外部更改）';
export const RELOADED_MESSAGE = '已加载外部更改';
export const RELOAD_FAILED = '加载外部更改失败：';

let conflictOpen = false;

export function isConflictOpen(): boolean {
  return conflictOpen;
}

export function vanishedMessage(path: string): string {
  return `文件已不在原处：${path}；不会自动保存，按 Ctrl+S 可重新保存`;
}

// Documents whose vanished file has been reported, until it is there again.
const vanishedNoticed = new WeakSet<Document>();

function noticeVanished(doc: Document, path: string): void {
  if (vanishedNoticed.has(doc)) return;
  vanishedNoticed.add(doc);
  showStatus(vanishedMessage(path));
}

/** What the active document's file is now, against the stamp the editor's text was based on. */
type FileVerdict = 'unchanged' | 'changed' | 'vanished' | 'unknown';

/**
 * Looks the file up and raises what it finds: the conflict dialog for a changed file, a status
 * message for a vanished one. 'unknown' when the look-up failed or the state moved on meanwhile.
 */
async function verifyActiveFile(): Promise<FileVerdict> {
  const doc = activeDocument();
  const base = doc.lastStat;
  if (!doc.path || conflictOpen) return 'unknown';
  const ticket = ticketFor(doc, doc.path);
  const stat = await lookUp(ticket);
  // An answer asked for before a save, a stamp refresh or a conflict answer, or for a document
  // no longer active, compares against a base that has moved on.
  if (!stat || !stillCurrent(ticket) || conflictOpen || doc.lastStat !== base) return 'unknown';
  if (!stat.exists) {
    noticeVanished(doc, ticket.path);
    return 'vanished';
  }
  vanishedNoticed.delete(doc);
  if (base !== null && (stat.mtime_ms !== base.mtime_ms || stat.len !== base.len)) {
    openConflictDialog();
    return 'changed';
  }
  return base === null ? 'unknown' : 'unchanged';
}

/** One tick of the poll; each tick starts its own look-up and none waits for another. */
export async function externalChangeCheck(): Promise<void> {
  const doc = activeDocument();
  if (!doc.path || conflictOpen || isSaving() || doc.lastStat === null) return;
  await verifyActiveFile();
}

/**
 * A document shown again is compared with its file, as the poll does: a change made while it
 * was in the background asks, it is not taken silently. Without a stamp yet, one is taken.
 */
export async function checkShownFile(): Promise<void> {
  const doc = activeDocument();
  if (doc.path !== null && doc.lastStat === null) return refreshFileStamp();
  if (isSaving()) return;
  await verifyActiveFile();
}

/** Whether the active document's file may be written by an autosave: it is as the editor last saw it. */
export async function fileUnchangedForAutosave(): Promise<boolean> {
  const doc = activeDocument();
  if (doc.path === null) return false;
  // A file never stamped is not known to hold anything of another program's.
  if (doc.lastStat === null) {
    const stat = await lookUp(ticketFor(doc, doc.path));
    if (stat && !stat.exists) noticeVanished(doc, doc.path);
    return stat?.exists === true;
  }
  return (await verifyActiveFile()) === 'unchanged';
}

function setEditable(editable: boolean): void {
  setSourceReadOnly(!editable);
  setWysiwygEditable(editable);
}

export function openConflictDialog(): void {
  const { conflictFilename, conflictModal } = page();
  conflictOpen = true;
  setSourceReadOnly(true);
  const path = activeDocument().path;
  conflictFilename.textContent = path ? fileNameOf(path) : '';
  conflictModal.classList.remove('hidden');
  setWysiwygEditable(false);
  showStatus(CONFLICT_MESSAGE);
}

function closeConflictDialog(): void {
  conflictOpen = false;
  setEditable(true);
  page().conflictModal.classList.add('hidden');
  invalidatePendingStats();
}

/** The editor's text wins; the file's present state becomes the new base. */
export async function keepMine(): Promise<void> {
  closeConflictDialog();
  await refreshFileStamp();
  activeDocument().dirty = true;
  refreshTabMark();
  refreshStatistics();
  showStatus(KEPT_MESSAGE);
}

/** The file wins; a failure keeps the dialog open for another answer. */
export async function reloadExternalChanges(): Promise<void> {
  const doc = activeDocument();
  if (!doc.path) return;
  let answer: ReadReport & { content: string };
  try {
    // Read with its report: a file that now decodes with losses is protected from then on.
    answer = await callCommand<ReadReport & { content: string }>('open_by_path', { path: doc.path });
  } catch (error) {
    showStatus(RELOAD_FAILED + errorText(error));
    return;
  }
  doc.content = answer.content;
  doc.dirty = false;
  doc.protection = decodingOf(answer);
  closeConflictDialog();
  // Shown only while still active: the pane must never hold another document's text.
  if (doc === activeDocument()) showDocument(doc);
  refreshTabMarks();
  await refreshFileStamp();
  refreshStatistics();
  showStatus(doc.protection ? protectedReloadMessage(doc.protection) : RELOADED_MESSAGE);
}

/** Closes the dialog without an answer; for tests. */
export function resetConflict(): void {
  conflictOpen = false;
}
