// When the tab cache is written. Serialising every open document costs milliseconds per
// megabyte, and the storage process spends more again storing it, so an edit, a change of tabs
// or an opened file only asks for a write: it comes after the frame that shows the change, once
// the changes pause for CACHE_WRITE_QUIET_MS, and while they go on no later than
// CACHE_WRITE_DELAY_MS after the first change not yet written. A save writes at once, which also
// covers a pending request. Leaving the page writes what is pending, and brings local storage's
// part of a cache that the host's file holds up to date. A long text new to the cache (pasted,
// opened) is escaped in short tasks before its write, which then only joins the pieces.
import { onWindowClosing } from '../host';
import { sourceDoc } from '../source/text';
import { overflowSettled } from './cache-overflow';
import { documentLines, documentList, storeSourceText } from './document-list';
import { storeCachePartNow, writeTabCacheRecords } from './tab-cache';
import { escapeAhead } from './text-json';

/**
 * The engine hands local storage to its storage process, which persists it a little later
 * (measured here: a value killed with the whole program 0.58 s after it was set was lost, one
 * killed after 0.7 s was kept). This pause plus that lag stays under a second, so a crash a
 * second after typing stops loses nothing.
 */
export const CACHE_WRITE_QUIET_MS = 100;
/** The longest a change waits for its write while changes keep coming. */
export const CACHE_WRITE_DELAY_MS = 300;
/** The longest task of escaping a long text ahead of its write (10 MB takes about 60 ms in all). */
export const CACHE_ESCAPE_SLICE_MS = 8;

let pending: ReturnType<typeof setTimeout> | undefined;
/** When the first change not yet written came. */
let firstPendingAt = 0;
let leavingWatched = false;

/** Stores the source text, then hands every record to the tab cache (when it exists); now. */
export function writeTabCache(): void {
  clearTimeout(pending);
  pending = undefined;
  // The text, the flags and the active position are taken together, so one write is consistent.
  storeSourceText();
  writeTabCacheRecords();
}

/** Asks for a write once the changes pause, and within the delay of the first one waiting. */
export function scheduleTabCacheWrite(): void {
  const now = Date.now();
  if (pending === undefined) firstPendingAt = now;
  else clearTimeout(pending);
  const due = Math.min(now + CACHE_WRITE_QUIET_MS, firstPendingAt + CACHE_WRITE_DELAY_MS);
  pending = setTimeout(writeWhenEscaped, Math.max(0, due - now));
}

/** Writes once every text the write takes is escaped, escaping a slice per task until then. */
function writeWhenEscaped(): void {
  const until = performance.now() + CACHE_ESCAPE_SLICE_MS;
  const more = () => performance.now() < until;
  const texts = [sourceDoc(), ...documentList().map(documentLines)];
  if (texts.every((text) => text === null || escapeAhead(text, more))) writeTabCache();
  else pending = setTimeout(writeWhenEscaped, 0);
}

/** Writes at once when a write is waiting; nothing otherwise. */
export function flushTabCache(): void {
  if (pending !== undefined) writeTabCache();
}

export function isTabCacheWritePending(): boolean {
  return pending !== undefined;
}

/** Writes what is waiting whenever the page may go away: hidden, left, or the window closing. */
export function flushTabCacheOnLeaving(): void {
  if (leavingWatched) return;
  leavingWatched = true;
  const leave = () => {
    flushTabCache();
    storeCachePartNow();
  };
  // The host waits, briefly, for a write of the cache's file still under way.
  onWindowClosing(() => {
    leave();
    return overflowSettled();
  });
  window.addEventListener('pagehide', leave);
  document.addEventListener('visibilitychange', () => {
    if (document.visibilityState === 'hidden') leave();
  });
}

/** Forgets a waiting write; for tests. */
export function cancelTabCacheWrite(): void {
  clearTimeout(pending);
  pending = undefined;
}
