// What the tab cache's fixed records do not hold about each document's file: the stamp its text
// was based on and its protection. Kept beside the records in the host's file of the cache, and
// under a key of its own beside local storage's share, so that after a restart a restored
// document is compared with its file before anything writes it, and a protected one stays
// protected.
import { documentList, type Decoding, type Document, type FileStamp } from './document-list';

export const FILE_STATES_KEY = 'scrivlet-file-states';

interface FileState {
  path: string;
  stamp: FileStamp | null;
  protection: Decoding | null;
}

let lastWritten = '';

function currentStates(): FileState[] {
  const states: FileState[] = [];
  for (const doc of documentList()) {
    if (doc.path !== null) states.push({ path: doc.path, stamp: doc.lastStat, protection: doc.protection });
  }
  return states;
}

/** The state of every open document that has a file, as JSON, for the host's file of the cache. */
export function fileStatesJson(): string {
  return JSON.stringify(currentStates());
}

/** Stores the states under their key, beside local storage's cache; a refused write is dropped. */
export function rememberFileStates(): void {
  const value = JSON.stringify(currentStates());
  if (value === lastWritten) return;
  try {
    localStorage.setItem(FILE_STATES_KEY, value);
    lastWritten = value;
  } catch {
    // Without it a restored document is stamped afresh, as before this key existed.
  }
}

function isCount(value: unknown): value is number {
  return typeof value === 'number' && Number.isInteger(value) && value >= 0;
}

function readStamp(value: unknown): FileStamp | null {
  const { mtime_ms, len } = (value ?? {}) as Record<string, unknown>;
  return isCount(mtime_ms) && isCount(len) ? { mtime_ms, len } : null;
}

function readProtection(value: unknown): Decoding | null {
  const { encoding, replaced, nuls } = (value ?? {}) as Record<string, unknown>;
  if (typeof encoding !== 'string' || !isCount(replaced) || !isCount(nuls)) return null;
  return replaced > 0 || nuls > 0 ? { encoding, replaced, nuls } : null;
}

/**
 * Gives restored documents the stamp and protection stored for their path: `fromCache`, what came
 * with the cache from the host's file, or else local storage's; unreadable states are ignored.
 */
export function restoreFileStates(fromCache?: unknown, docs: readonly Document[] = documentList()): void {
  let stored: unknown = fromCache;
  try {
    stored ??= JSON.parse(localStorage.getItem(FILE_STATES_KEY) ?? '[]');
  } catch {
    return;
  }
  if (!Array.isArray(stored)) return;
  const byPath = new Map<string, unknown>();
  for (const entry of stored as Record<string, unknown>[]) {
    if (typeof entry?.path === 'string' && !byPath.has(entry.path)) byPath.set(entry.path, entry);
  }
  for (const doc of docs) {
    const entry = doc.path === null ? undefined : (byPath.get(doc.path) as Record<string, unknown> | undefined);
    if (!entry) continue;
    doc.lastStat = readStamp(entry.stamp);
    doc.protection = readProtection(entry.protection);
  }
}

/** Forgets what was written last; for tests. */
export function resetFileStates(): void {
  lastWritten = '';
}
