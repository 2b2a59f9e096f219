// The file stamp of the active document, the saving flag, and the rule that keeps a late
// `file_stat` answer from speaking for a state that has moved on.
import { callCommand } from '../host';
import { activeDocument, activeDocumentId, findDocument, type Document, type FileStamp } from './document-list';
import { scheduleTabCacheWrite } from './cache-writer';

export interface FileStat {
  exists: boolean;
  mtime_ms: number;
  len: number;
}

let saving = false;

/** True while a save or an autosave is in flight, up to the end of the stamp refresh after it. */
export function isSaving(): boolean {
  return saving;
}

// Bumped whenever the base the poll compares against is about to be re-taken: a save begins,
// a stamp refresh begins, the conflict dialog is answered. A look-up asked under an older
// generation answers for a state that no longer holds.
let generation = 0;

export function invalidatePendingStats(): void {
  generation++;
}

/** Sets the saving flag (a single flag: the first save to finish clears it). */
export function beginSave(): void {
  saving = true;
  invalidatePendingStats();
}

export function endSave(): void {
  saving = false;
}

/** What a `file_stat` answer must still match when it arrives to be taken into account. */
export interface StatTicket {
  readonly doc: Document;
  readonly path: string;
  readonly generation: number;
}

export function ticketFor(doc: Document, path: string): StatTicket {
  return { doc, path, generation };
}

export function stillCurrent(ticket: StatTicket): boolean {
  return (
    ticket.generation === generation &&
    activeDocumentId() === ticket.doc.id &&
    findDocument(ticket.doc.id) === ticket.doc &&
    ticket.doc.path === ticket.path
  );
}

/** Asks the host for the stat of the ticket's path; null when the call fails. */
export async function lookUp(ticket: StatTicket): Promise<FileStat | null> {
  try {
    return await callCommand<FileStat>('file_stat', { path: ticket.path });
  } catch {
    return null;
  }
}

function stampOf(stat: FileStat): FileStamp {
  return { mtime_ms: stat.mtime_ms, len: stat.len };
}

/** Takes a fresh stamp of the active document; failures and vanished files keep the old one. */
export async function refreshFileStamp(): Promise<void> {
  invalidatePendingStats();
  const doc = activeDocument();
  if (!doc.path) {
    doc.lastStat = null;
    return;
  }
  const ticket = ticketFor(doc, doc.path);
  const stat = await lookUp(ticket);
  if (stat?.exists && stillCurrent(ticket)) {
    doc.lastStat = stampOf(stat);
    // The new base reaches the cache, so a restart compares with it.
    scheduleTabCacheWrite();
  }
}

/** Resets the flags; for tests. */
export function resetFileStamps(): void {
  saving = false;
  generation = 0;
}
