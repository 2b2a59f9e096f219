// The tab cache: every open document with its full text in local storage, so that all tabs,
// unsaved text included, come back after a restart.
import type { Text } from '@codemirror/state';
import { fileNameOf } from '../paths';
import {
  UNTITLED,
  activeDocument,
  activeDocumentId,
  createDocument,
  documentLines,
  documentList,
  setActiveDocument,
  type Document,
} from './document-list';
import { cacheValue, partialFrame, roomForCache, storeWhatFits, storedBytes, tabsThatFit, trySetItem, type TabPiece } from './cache-fit';
import { cacheFitsAgain, keepCacheOutside, overflowUnreadable, takeLoadedOverflow } from './cache-overflow';
import { fileStatesJson, rememberFileStates } from './file-states';
import { showStatus } from '../status';
import { jsonOfText } from './text-json';

export const CACHE_KEY = 'scrivlet-cache';

interface CachedTab {
  path: string | null;
  content: string;
  dirty: boolean;
}

let now: () => number = Date.now;

/** Replaces the clock behind `savedAt`, and forgets what this run wrote; for tests. */
export function useCacheClock(clock: () => number): void {
  now = clock;
  written = 0;
  writtenWhole = 0;
  part = null;
  duePart = null;
  partNowUpTo = 0;
}

let storage: Storage | null = null;

/** Replaces local storage; for tests. */
export function useCacheStorage(store: Storage | null): void {
  storage = store;
}

function store(): Storage {
  return storage ?? localStorage;
}

interface SerialisedTab {
  path: string | null;
  /** The text as written: the pane's lines it was taken from, or the string. */
  text: Text | string;
  dirty: boolean;
  piece: TabPiece;
}

// While typing only the active document changes; the others keep the JSON of their last write
// instead of being serialised again on every keystroke.
const serialised = new WeakMap<Document, SerialisedTab>();

function tabPiece(doc: Document): TabPiece {
  const { path, dirty } = doc;
  // A text still held as the pane's lines is escaped from them, reusing what did not change,
  // and never joined into one string here.
  const text = documentLines(doc) ?? doc.content;
  const last = serialised.get(doc);
  if (last && last.text === text && last.path === path && last.dirty === dirty) return last.piece;
  // The same text as JSON.stringify gives for the record.
  const content = typeof text === 'string' ? JSON.stringify(text) : jsonOfText(text);
  const json = `{"path":${JSON.stringify(path)},"content":${content},"dirty":${JSON.stringify(dirty)}}`;
  // Measured only when the cache does not fit, and then once per text.
  let wide: boolean | undefined;
  const piece = { json, wide: () => (wide ??= storedBytes(json) > json.length) };
  serialised.set(doc, { path, text, dirty, piece });
  return piece;
}

let written = 0;
let writtenWhole = 0;

/**
 * The most of the tab cache that local storage holds, in the bytes the engine counts. The engine
 * keeps local storage in an SQLite database whose write-ahead log it does not fold back while the
 * program runs: every value written stays on disk until the next start (a 1 MB document written
 * on each of 200 edits left 150 MiB; even a small value adds two pages). So every write goes to
 * the host's file, which each write replaces, and local storage keeps the tabs that fit in this
 * as the file's fallback: brought up to date when a tab opens or closes and before the page goes,
 * never on an edit.
 */
export const LOCAL_CACHE_BYTES = 16 * 1024;

/** What local storage's part holds: the kept tabs as written, the active one among them, how many tabs there were. */
interface StoredPart {
  kept: readonly TabPiece[];
  active: number;
  count: number;
}
// Null when this run has stored no part, or a whole value since.
let part: StoredPart | null = null;
// The part of the last write of the file, held back because only an edit changed it; stored when the page goes.
let duePart: (() => void) | null = null;
// Writes up to this one store their part at once: they were asked for when the page was going.
let partNowUpTo = 0;

/** Stores the tabs that fit as local storage's part, unless the part would stay as it is. */
function storePart(pieces: readonly TabPiece[], activeIndex: number, savedAt: number): void {
  const positions = tabsThatFit(pieces, roomForCache(store(), CACHE_KEY, LOCAL_CACHE_BYTES), partialFrame(savedAt, pieces.length));
  const kept = positions.map((i) => pieces[i]);
  const active = Math.max(0, positions.indexOf(activeIndex));
  const same = part !== null && part.count === pieces.length && part.active === active && part.kept.length === kept.length && part.kept.every((p, i) => p === kept[i]);
  if (same) return;
  if (storeWhatFits(store(), CACHE_KEY, pieces, activeIndex, savedAt, LOCAL_CACHE_BYTES) >= 0) {
    part = { kept, active, count: pieces.length };
    rememberFileStates();
  }
}

/** The cache as the file holds it: the fixed records, and the files' states beside them. */
function withFileStates(cache: string): string {
  return `${cache.slice(0, -1)},"files":${fileStatesJson()}}`;
}

/** The cache of the open documents now: its records, its value, and the bytes the engine counts for it. */
function currentCache(): { pieces: TabPiece[]; activeIndex: number; savedAt: number; cache: string; bytes: number } {
  const docs = documentList();
  const activeIndex = Math.max(0, docs.findIndex((d) => d.id === activeDocumentId()));
  const savedAt = now();
  const pieces = docs.map(tabPiece);
  const cache = cacheValue(
    pieces.map((p) => p.json),
    activeIndex,
    savedAt,
  );
  // The bytes the engine counts, from what each tab already knows of its characters.
  const bytes = (pieces.some((p) => p.wide()) ? 2 : 1) * cache.length;
  return { pieces, activeIndex, savedAt, cache, bytes };
}

/**
 * Writes every record; the caller has stored the source text first. The host keeps the cache
 * whole in its file; local storage takes it whole only when the file cannot be written.
 */
export function writeTabCacheRecords(): void {
  const { pieces, activeIndex, savedAt, cache, bytes } = currentCache();
  const generation = ++written;
  keepCacheOutside(withFileStates(cache), {
    written: () => {
      // A whole value stored since is newer than this one: it stays.
      if (writtenWhole >= generation) return;
      // The part follows the tabs that are open; an edit only waits for the page to go.
      if (part !== null && part.count === pieces.length && generation > partNowUpTo) {
        duePart = () => storePart(pieces, activeIndex, savedAt);
        return;
      }
      duePart = null;
      storePart(pieces, activeIndex, savedAt);
    },
    // Without the file, local storage takes the whole cache when it can, as it did before.
    failed: () => {
      if (writtenWhole >= generation) return true;
      if (!trySetItem(store(), CACHE_KEY, cache)) return false;
      writtenWhole = generation;
      part = null;
      duePart = null;
      rememberFileStates();
      cacheFitsAgain();
      return true;
    },
    beyondLocalStorage: bytes > roomForCache(store(), CACHE_KEY),
  });
}

/**
 * The page is going (closing, hidden, left): local storage takes the cache whole when it fits the
 * share; otherwise its part is brought up to date now, with the cache the file holds, and so is
 * that of a write of the file still under way.
 */
export function storeCachePartNow(): void {
  // Nothing written this run: what local storage holds (even an unreadable value) stays.
  if (written === 0) return;
  partNowUpTo = written;
  // The program may end before the host has written its file: a cache that fits the share is
  // stored whole, at once, and start-up then takes it without the file.
  const { cache, bytes } = currentCache();
  if (bytes + storedBytes(CACHE_KEY) <= LOCAL_CACHE_BYTES && trySetItem(store(), CACHE_KEY, cache)) {
    writtenWhole = written;
    part = null;
    duePart = null;
    rememberFileStates();
    return;
  }
  const due = duePart;
  duePart = null;
  due?.();
}

class UnreadableCache extends Error {}

/** One stored element as the fields of a record; anything but an object with a text path is unreadable. */
function readTab(element: unknown): CachedTab {
  if (typeof element !== 'object' || element === null || Array.isArray(element)) {
    throw new UnreadableCache('a cached tab is not an object');
  }
  const { path, content, dirty } = element as Record<string, unknown>;
  if (path !== undefined && path !== null && typeof path !== 'string') {
    throw new UnreadableCache('a cached path is not text');
  }
  return {
    // An empty path names no file: the document is untitled.
    path: typeof path === 'string' && path !== '' ? path : null,
    content: typeof content === 'string' ? content : '',
    dirty: Boolean(dirty),
  };
}

/** The active position: a whole number clamped into the list; anything else is the first tab. */
function readActiveIndex(value: unknown, count: number): number {
  if (typeof value !== 'number' || !Number.isInteger(value)) return 0;
  return Math.min(Math.max(value, 0), count - 1);
}

interface ReadCache {
  tabs: CachedTab[];
  activeIndex: number;
  /** Only some of the tabs: the whole cache is in the host's file. */
  partial: boolean;
  /** The files' states the host's file holds beside the records. */
  files?: unknown;
}

/** A stored cache as records; null when it holds no tab. Throws when it cannot be read. */
function readCache(raw: string): ReadCache | null {
  const parsed = JSON.parse(raw) as { tabs?: unknown; activeIndex?: unknown; overflow?: unknown; files?: unknown } | null;
  const partial = parsed?.overflow === true;
  if (!Array.isArray(parsed?.tabs) || parsed.tabs.length === 0) return partial ? { tabs: [], activeIndex: 0, partial } : null;
  // Every element is read before any record is made, so a bad one leaves the list as it was.
  const tabs = parsed.tabs.map(readTab);
  return { tabs, activeIndex: readActiveIndex(parsed.activeIndex, tabs.length), partial, files: parsed.files };
}

/** The whole cache from the host's file, which start-up read; null when it cannot be used. */
function readOverflowFile(): ReadCache | null {
  const file = takeLoadedOverflow();
  try {
    if (!file || !('text' in file) || file.text === null) throw new UnreadableCache('no file');
    const whole = readCache(file.text);
    if (!whole || whole.partial) throw new UnreadableCache('no whole cache');
    return whole;
  } catch {
    overflowUnreadable();
    return null;
  }
}

/** The text under the cache's key, for start-up to see whether the host's file is needed. */
export function storedTabCache(): string | null {
  try {
    return store().getItem(CACHE_KEY);
  } catch {
    return null;
  }
}

// The files' states of the cache the last restore took, when it came from the host's file.
let restoredFiles: unknown;

/** The files' states that came with the restored cache; undefined when local storage's are the ones. */
export function restoredFileStates(): unknown {
  return restoredFiles;
}

/** Builds the document list from the cache; true when it did. Unreadable caches change nothing. */
export function restoreTabCache(): boolean {
  let tabs: CachedTab[];
  let activeIndex: number;
  restoredFiles = undefined;
  try {
    const raw = store().getItem(CACHE_KEY);
    if (!raw) return false;
    let found = readCache(raw);
    // A partial value yields to the file, which was written before it; without a usable file
    // the tabs it kept are still restored.
    if (found?.partial) found = readOverflowFile() ?? found;
    if (!found || found.tabs.length === 0) return false;
    ({ tabs, activeIndex } = found);
    restoredFiles = found.files;
  } catch {
    return false;
  }
  const docs = tabs.map((tab) =>
    Object.assign(createDocument(), {
      path: tab.path,
      title: tab.path === null ? UNTITLED : fileNameOf(tab.path),
      content: tab.content,
      dirty: tab.dirty,
    }),
  );
  setActiveDocument(docs[activeIndex].id);
  return true;
}

export const RESTORED_UNTITLED = '已恢复上次未保存的内容';
export const RESTORED_FILE = '已恢复上次内容：';

export function showRestoreMessage(): void {
  const doc = activeDocument();
  showStatus(doc.path === null ? RESTORED_UNTITLED : RESTORED_FILE + doc.title);
}
