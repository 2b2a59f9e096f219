// Opening files into tabs and saving documents to files, with a status message for every outcome.
import { resetHistory } from '../source/history';
import { callCommand, errorText } from '../host';
import { fileNameOf } from '../paths';
import {
  DOCUMENT_LIMIT,
  activeDocument,
  createDocument,
  documentList,
  storeSourceText,
  type Document,
} from './document-list';
import { scheduleTabCacheWrite, writeTabCache } from './cache-writer';
import { beginSave, endSave, refreshFileStamp } from './file-stamp';
import { page } from '../page';
import { addToRecentList } from './recent-list';
import { showStatus } from '../status';
import { refreshTabMark } from './tab-bar';
import { LIMIT_MESSAGE, rebuildTabBar, switchTab } from './tabs';
import { showDocument } from './show-document';
import { documentOfFile, noteResolvedPath, resolvedPath } from './file-identity';
import { askConfirm } from './confirm';
import {
  PROTECTED_SAVE_TITLE,
  decodingOf,
  protectedOpenMessage,
  protectedSaveQuestion,
  type ReadReport,
} from './protection';

interface OpenResult extends ReadReport {
  path: string | null;
  content: string | null;
  encoding: string | null;
}

interface ReadAnswer extends ReadReport {
  content: string;
  encoding: string;
}

export const OPEN_FAILED = '打开失败：';
export const SAVE_FAILED = '保存失败：';

export function alreadyOpenMessage(doc: Document): string {
  return `「${doc.title}」已在标签页中打开`;
}

/** Shows the tab that already holds the file `resolved` names; false when none does. */
async function showIfOpen(resolved: string): Promise<boolean> {
  const open = await documentOfFile(resolved);
  if (!open || open.path === null) return false;
  switchTab(open.id);
  // Opened again, so the newest in the recent list.
  addToRecentList(open.path);
  showStatus(alreadyOpenMessage(open));
  return true;
}

export async function openWithDialog(): Promise<void> {
  let answer: OpenResult | null;
  try {
    answer = await callCommand<OpenResult | null>('open_file');
  } catch (error) {
    showStatus(OPEN_FAILED + errorText(error));
    return;
  }
  if (!answer?.path || answer.content === null || answer.content === undefined) return;
  const { path, content } = answer;
  const resolved = await resolvedPath(path);
  if (await showIfOpen(resolved)) return;
  openIntoTab(path, content, answer, resolved);
}

/**
 * Opens a known path; a failure leaves the recent list as it was. Answers the message of a
 * refusal (a failed read, or the document limit), or null once the file is shown.
 */
export async function openByPath(path: string): Promise<string | null> {
  const resolved = await resolvedPath(path);
  if (await showIfOpen(resolved)) return null;
  let answer: ReadAnswer;
  try {
    answer = await callCommand<ReadAnswer>('open_by_path', { path });
  } catch (error) {
    const message = OPEN_FAILED + errorText(error);
    showStatus(message);
    return message;
  }
  // Opened meanwhile by another route: the tab that has it now stays the only one.
  if (await showIfOpen(resolved)) return null;
  return openIntoTab(path, answer.content, answer, resolved);
}

/** A single untouched untitled document is taken over instead of adding a tab beside it. */
function isReusable(doc: Document): boolean {
  return documentList().length === 1 && doc.path === null && !doc.dirty && doc.content === '';
}

export function openedMessage(path: string, encoding: string): string {
  return encoding !== '' && encoding !== 'UTF-8'
    ? `已打开（按 ${encoding} 解码，保存为 UTF-8）：${path}`
    : `已打开 ${path}`;
}

/** Answers the refusal's message when the document limit is reached, else null. */
export function openIntoTab(path: string, text: string, report: ReadReport, resolved = path): string | null {
  storeSourceText();
  const current = activeDocument();
  const reusable = isReusable(current);
  if (!reusable && documentList().length >= DOCUMENT_LIMIT) {
    showStatus(LIMIT_MESSAGE);
    return LIMIT_MESSAGE;
  }
  const target = reusable ? current : createDocument();
  const protection = decodingOf(report);
  Object.assign(target, { path, title: fileNameOf(path), content: text, dirty: false, lastStat: null, protection });
  noteResolvedPath(target, path, resolved);
  showDocument(target);
  rebuildTabBar();
  resetHistory();
  scheduleTabCacheWrite();
  addToRecentList(path);
  void refreshFileStamp();
  const encoding = typeof report.encoding === 'string' ? report.encoding : '';
  showStatus(protection ? protectedOpenMessage(path, protection) : openedMessage(path, encoding));
  return null;
}

/**
 * Gives a written document its path and title. It turns clean only when its text is still the
 * text that was written: an edit typed while the host was writing stays unsaved.
 */
export function markWritten(doc: Document, path: string, written: string): void {
  const active = doc === activeDocument();
  if (active) storeSourceText();
  doc.path = path;
  doc.title = fileNameOf(path);
  // The file now holds the text as written: nothing of it is left to protect.
  doc.protection = null;
  if (doc.content === written) doc.dirty = false;
  // The label names the active document; a new title shows at once.
  if (active) page().filename.textContent = doc.title;
  rebuildTabBar();
  refreshTabMark();
  writeTabCache();
}

/** How a save ended: written, cancelled (in the dialog or the question), or failed with its message shown. */
export type SaveOutcome = 'saved' | 'cancelled' | 'failed';

export function save(saveAs = false): Promise<SaveOutcome> {
  return saveDocument(activeDocument(), saveAs);
}

/** Saves `doc`, the active document or one in the background. */
export async function saveDocument(doc: Document, saveAs = false): Promise<SaveOutcome> {
  if (doc === activeDocument()) storeSourceText();
  // An explicit save over a protected document's own file asks first.
  if (!saveAs && doc.path !== null && doc.protection !== null) {
    if (!(await askConfirm(PROTECTED_SAVE_TITLE, protectedSaveQuestion(doc.title, doc.protection)))) return 'cancelled';
    // Typing may have gone on while the question was open.
    if (doc === activeDocument()) storeSourceText();
  }
  const written = doc.content;
  beginSave();
  try {
    let path: string | null;
    try {
      // The dialog starts beside the document and proposes its own name.
      path = await callCommand<string | null>('save_file', {
        path: saveAs ? null : doc.path,
        content: written,
        name: doc.title,
        near: doc.path,
      });
    } catch (error) {
      showStatus(SAVE_FAILED + errorText(error));
      return 'failed';
    }
    if (typeof path !== 'string' || path === '') return 'cancelled';
    markWritten(doc, path, written);
    addToRecentList(path);
    await refreshFileStamp();
    showStatus(`已保存 ${path}`);
    return 'saved';
  } finally {
    endSave();
  }
}

export function saveAs(): Promise<SaveOutcome> {
  return save(true);
}
