// Watching the active document's file for changes made by other programs, and the dialog that
// asks which side wins.
import { setSourceReadOnly } from '../editor/source-text';
import { refreshStatistics } from '../editor/statistics';
import { callCommand } from '../host';
import { fileNameOf } from '../paths';
import { activeDocument } from './document-list';
import { later } from './extension-points';
import {
  invalidatePendingStats,
  isSaving,
  lookUp,
  refreshFileStamp,
  stillCurrent,
  ticketFor,
} from './file-stamp';
import { errorText } from './open-save';
import { page } from './page';
import { showStatus } from './status';
import { refreshTabMark } from './tab-bar';
import { rebuildTabBar, showDocument } from './tabs';

export const CONFLICT_MESSAGE = '检测到文件在外部被修改，请选择以哪边为准';
export const KEPT_MESSAGE = '已保留编辑器内容（未保存，保存时将覆盖外部更改）';
export const RELOADED_MESSAGE = '已加载外部更改';
export const RELOAD_FAILED = '加载外部更改失败：';

let conflictOpen = false;

export function isConflictOpen(): boolean {
  return conflictOpen;
}

/** One tick of the poll; each tick starts its own look-up and none waits for another. */
export async function externalChangeCheck(): Promise<void> {
  const doc = activeDocument();
  const base = doc.lastStat;
  if (!doc.path || conflictOpen || isSaving() || base === null) return;
  const ticket = ticketFor(doc, doc.path);
  const stat = await lookUp(ticket);
  // An answer asked for before a save, a stamp refresh or a conflict answer, or for a document
  // no longer active, compares against a base that has moved on.
  if (!stat?.exists || !stillCurrent(ticket) || conflictOpen || doc.lastStat !== base) return;
  if (stat.mtime_ms !== base.mtime_ms || stat.len !== base.len) openConflictDialog();
}

function setEditable(editable: boolean): void {
  setSourceReadOnly(!editable);
  later.setWysiwygEditable?.(editable);
}

export function openConflictDialog(): void {
  const { conflictFilename, conflictModal } = page();
  conflictOpen = true;
  setSourceReadOnly(true);
  const path = activeDocument().path;
  conflictFilename.textContent = path ? fileNameOf(path) : '';
  conflictModal.classList.remove('hidden');
  later.setWysiwygEditable?.(false);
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
  let text: string;
  try {
    text = await callCommand<string>('read_file', { path: doc.path });
  } catch (error) {
    showStatus(RELOAD_FAILED + errorText(error));
    return;
  }
  doc.content = text;
  doc.dirty = false;
  closeConflictDialog();
  // Shown only while still active: the pane must never hold another document's text.
  if (doc === activeDocument()) showDocument(doc);
  rebuildTabBar();
  await refreshFileStamp();
  refreshStatistics();
  showStatus(RELOADED_MESSAGE);
}

/** Closes the dialog without an answer; for tests. */
export function resetConflict(): void {
  conflictOpen = false;
}
