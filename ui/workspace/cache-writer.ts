// When the tab cache is written. Serialising every open document costs milliseconds per
// megabyte, so an edit only asks for a write: it comes after the keystroke's frame, at most
// CACHE_WRITE_DELAY_MS after the first edit not yet written, and a run of edits in that time
// leads to one write. Everything else (tabs, open, save) writes at once, which also covers a
// pending request. Leaving the page writes what is pending.
import { onWindowClosing } from '../host';
import { storeSourceText } from './document-list';
import { later } from './extension-points';

/**
 * The engine hands local storage to its storage process, which persists it a little later
 * (measured here: a value killed with the whole program 0.58 s after it was set was lost, one
 * killed after 0.7 s was kept). This delay plus that lag stays under a second, so a crash a
 * second after typing loses nothing.
 */
export const CACHE_WRITE_DELAY_MS = 100;

let pending: ReturnType<typeof setTimeout> | undefined;
let leavingWatched = false;

/** Stores the source text, then hands every record to the tab cache (when it exists); now. */
export function writeTabCache(): void {
  clearTimeout(pending);
  pending = undefined;
  // The text, the flags and the active position are taken together, so one write is consistent.
  storeSourceText();
  later.writeTabCache?.();
}

/** Asks for a write soon; a request already waiting covers this one. */
export function scheduleTabCacheWrite(): void {
  pending ??= setTimeout(writeTabCache, CACHE_WRITE_DELAY_MS);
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
  onWindowClosing(flushTabCache);
  window.addEventListener('pagehide', flushTabCache);
  document.addEventListener('visibilitychange', () => {
    if (document.visibilityState === 'hidden') flushTabCache();
  });
}

/** Forgets a waiting write; for tests. */
export function cancelTabCacheWrite(): void {
  clearTimeout(pending);
  pending = undefined;
}
