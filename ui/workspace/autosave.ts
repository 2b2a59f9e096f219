// A document with a file saves itself 1500 ms after the last change.
import { callCommand, errorText } from '../host';
import { activeDocument, storeSourceText } from './document-list';
import { fileUnchangedForAutosave, isConflictOpen } from './external-changes';
import { notAutosavedMessage } from './protection';
import { beginSave, endSave, refreshFileStamp } from './file-stamp';
import { markWritten } from './open-save';
import { showStatus } from '../status';

export const AUTOSAVE_DELAY_MS = 1500;
export const AUTOSAVE_FAILED = '自动保存失败：';

let timer: ReturnType<typeof setTimeout> | undefined;

/** Restarts the countdown; only the last change of a run of edits leads to a write. */
export function armAutosave(): void {
  clearTimeout(timer);
  timer = setTimeout(onTimer, AUTOSAVE_DELAY_MS);
}

function onTimer(): void {
  timer = undefined;
  const doc = activeDocument();
  // While the conflict dialog waits, writing would decide the user's question for them.
  if (!doc.path || !doc.dirty || isConflictOpen()) return;
  void autosave();
}

/**
 * Writes the active document to its file, unless that would damage or overwrite something: a
 * protected document is left to an explicit save, and a file changed by another program or
 * gone since the editor last saw it is asked about or reported instead of written.
 */
export async function autosave(): Promise<void> {
  storeSourceText();
  const doc = activeDocument();
  if (!doc.path) return;
  if (doc.protection) {
    showStatus(notAutosavedMessage(doc.title, doc.protection));
    return;
  }
  if (!(await fileUnchangedForAutosave()) || doc !== activeDocument() || isConflictOpen()) return;
  storeSourceText();
  const written = doc.content;
  beginSave();
  try {
    let path: string | null;
    try {
      path = await callCommand<string | null>('save_file', { path: doc.path, content: written });
    } catch (error) {
      showStatus(AUTOSAVE_FAILED + errorText(error));
      return;
    }
    if (typeof path !== 'string' || path === '') return;
    markWritten(doc, path, written);
    await refreshFileStamp();
    showStatus(`已自动保存 ${path}`);
  } finally {
    endSave();
  }
}

/** Whether a countdown is running; for tests. */
export function isAutosaveArmed(): boolean {
  return timer !== undefined;
}

/** Cancels a pending countdown; for tests. */
export function cancelAutosave(): void {
  clearTimeout(timer);
  timer = undefined;
}
