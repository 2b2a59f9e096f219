// The host's file of the tab cache (tab-cache.ts writes every cache there): written atomically
// in the program's data folder, one write at a time, while local storage keeps the tabs that fit,
// marked as partial. The file is always written first: a crash between the two writes leaves
// either the newer file beside an older partial value (start-up takes the file), or an older
// whole value without the mark (start-up takes it and never looks at the file).
import { callCommand, errorText } from '../host';
import { page } from '../page';
import { showStatus } from '../status';

export const OVERFLOW_NOTICE = '标签页缓存超出浏览器存储上限，未保存的内容已另存到程序数据文件夹';
export const OVERFLOW_FAILED = '标签页缓存超出浏览器存储上限，另存失败：';
export const OVERFLOW_UNREADABLE = '另存的标签页缓存无法读取，只恢复了浏览器存储中的标签页';

/**
 * The file goes only well after the whole cache was stored: local storage reaches the disk a
 * little later (about 0.6 s measured here), and until then the file is what a crash needs.
 */
export const OVERFLOW_CLEANUP_DELAY_MS = 5000;
/** The notice counts as seen once it has stood this long; replaced sooner, it comes again. */
export const NOTICE_STANDS_MS = 2000;
/**
 * A cache this long goes to the host in a task after the one that made it: at 10 MB (7.9 million
 * characters) making it took 21 ms and handing it over 27 ms more, one task of about 50 ms.
 */
export const HANDOVER_APART_CHARS = 4_000_000;

export interface OutsideWrite {
  /** Runs once the file holds the cache. */
  written: () => void;
  /** Runs when the file could not be written; true when the cache was kept elsewhere, so the failure need not be told. */
  failed?: () => boolean;
  /** Whether the cache is beyond what local storage can hold at all: the user is told where it went. */
  beyondLocalStorage: boolean;
}

type Job = ({ kind: 'write'; cache: string } & OutsideWrite) | { kind: 'remove' };

let wanted: Job | null = null;
let running: Promise<void> | null = null;
let idle: (() => void)[] = [];
let cleanup: ReturnType<typeof setTimeout> | undefined;
// Whether a file of this or an earlier run may be there; a run learns it only by removing it.
let fileMayExist = true;
let noticeDue = true;
let failureDue = true;

function announce(): void {
  if (!noticeDue) return;
  noticeDue = false;
  showStatus(OVERFLOW_NOTICE);
  setTimeout(() => {
    if (page().status.textContent !== OVERFLOW_NOTICE) noticeDue = true;
  }, NOTICE_STANDS_MS);
}

async function run(job: Job): Promise<void> {
  if (job.kind === 'remove') {
    try {
      await callCommand('remove_tab_cache_overflow');
      fileMayExist = false;
    } catch {
      // Left for a later run: the whole value in local storage is newer and wins.
    }
    return;
  }
  fileMayExist = true;
  if (job.cache.length >= HANDOVER_APART_CHARS) await new Promise((resolve) => setTimeout(resolve, 0));
  try {
    // Megabytes of text: beside the call, so that it is neither escaped here nor parsed there.
    await callCommand('write_tab_cache_overflow', { content: job.cache }, 'content');
  } catch (error) {
    if (keptElsewhere(job)) return;
    if (failureDue) showStatus(OVERFLOW_FAILED + errorText(error));
    failureDue = false;
    return;
  }
  failureDue = true;
  try {
    job.written();
  } catch {
    // Local storage gone meanwhile: the file alone holds the cache, and the older value stays.
  }
  if (job.beyondLocalStorage) announce();
}

function keptElsewhere(job: OutsideWrite): boolean {
  try {
    return job.failed?.() ?? false;
  } catch {
    return false;
  }
}

// One host call at a time, in order; of the jobs that wait, only the latest counts.
function pump(): void {
  if (running || !wanted) {
    if (!running) for (const resolve of idle.splice(0)) resolve();
    return;
  }
  const job = wanted;
  wanted = null;
  running = run(job).finally(() => {
    running = null;
    pump();
  });
}

/** Writes `cache` to the file, then runs `written`; a later request replaces one not yet begun. */
export function keepCacheOutside(cache: string, write: OutsideWrite): void {
  clearTimeout(cleanup);
  cleanup = undefined;
  wanted = { kind: 'write', cache, ...write };
  pump();
}

/** The whole cache is in local storage again: the file goes after a while, unless it is needed again. */
export function cacheFitsAgain(): void {
  // A write not yet begun would only put an older cache in the file.
  if (wanted?.kind === 'write') {
    wanted = null;
    pump();
  }
  if (!fileMayExist || cleanup !== undefined) return;
  cleanup = setTimeout(() => {
    cleanup = undefined;
    wanted = { kind: 'remove' };
    pump();
  }, OVERFLOW_CLEANUP_DELAY_MS);
}

/** Resolves when no write to the file is waiting or under way (a pending clean-up is left). */
export function overflowSettled(): Promise<void> {
  if (!running && !wanted) return Promise.resolve();
  return new Promise((resolve) => idle.push(resolve));
}

/** What start-up found in the file: its text, null when there is none, or the host's error. */
export type OverflowFile = { text: string | null } | { error: string };

let loaded: OverflowFile | null = null;

/** Reads the file when the stored value says it holds what local storage could not. */
export function loadCacheOverflow(storedValue: string | null): Promise<void> | undefined {
  if (storedValue === null || !storedValue.endsWith(',"overflow":true}')) return undefined;
  return callCommand<string | null>('read_tab_cache_overflow').then(
    (text) => void (loaded = { text: typeof text === 'string' ? text : null }),
    (error) => void (loaded = { error: errorText(error) }),
  );
}

/** The file start-up read, once. */
export function takeLoadedOverflow(): OverflowFile | null {
  const found = loaded;
  loaded = null;
  return found;
}

let problem = false;

/** The file could not be used: it is kept aside under another name, and start-up says so. */
export function overflowUnreadable(): void {
  problem = true;
  callCommand('set_aside_tab_cache_overflow').catch(() => undefined);
}

/** Start-up, after the restore message: tells the user when the file could not be used. */
export function reportOverflowProblem(): void {
  if (problem) showStatus(OVERFLOW_UNREADABLE);
  problem = false;
}

/** Forgets every job, timer and notice; for tests. */
export function resetCacheOverflow(): void {
  clearTimeout(cleanup);
  cleanup = undefined;
  wanted = null;
  running = null;
  for (const resolve of idle.splice(0)) resolve();
  fileMayExist = true;
  noticeDue = true;
  failureDue = true;
  loaded = null;
  problem = false;
}
