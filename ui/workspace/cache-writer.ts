// When the tab cache is written. Serialising every open document costs milliseconds per
// megabyte, and the storage process spends more again storing it, so an edit, a change of tabs
// or an opened file only asks for a write: it comes after the frame that shows the change, once
// the changes pause for CACHE_WRITE_QUIET_MS, and while they go on no later than
// CACHE_WRITE_DELAY_MS after the first change not yet written. A save writes at once, which also
// covers a pending request. Leaving the page writes what is pending, and brings local storage's
// part of a cache that the host's file holds up to date.
import { onWindowClosing } from '../host';
import { overflowSettled } from './cache-overflow';
import { storeSourceText } from './document-list';
import { storeCachePartNow, writeTabCacheRecords } from './tab-cache';

/**
 * The engine hands local storage to its storage process, which persists it a little later
 * (measured here: a value killed with the whole program 0.58 s after it was set was lost, one
 * killed after 0.7 s was kept). This pause plus that lag stays under a second, so a crash a
 * second after typing stops loses nothing.
 */
export const CACHE_WRITE_QUIET_MS = 100;
/** The longest a change waits for its write while changes keep coming. */
export const CACHE_WRITE_DELAY_MS = 300;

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
  pending = setTimeout(writeTabCache, Math.max(0, due - now));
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
