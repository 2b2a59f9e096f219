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
import { cacheValue, storeWhatFits, storedBytes, trySetItem, type TabPiece } from './cache-fit';
import { cacheFitsAgain, keepCacheOutside, overflowUnreadable, takeLoadedOverflow } from './cache-overflow';
import { showStatus } from './status';
import { jsonOfText } from './text-json';

export const CACHE_KEY = 'scrivlet-cache';

interface CachedTab {
  path: string | null;
  content: string;
  dirty: boolean;
}

let now: () => number = Date.now;

/** Replaces the clock behind `savedAt`; for tests. */
export function useCacheClock(clock: () => number): void {
  now = clock;
  partialStoredAt = null;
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
 * While the file holds the cache, the partial value in local storage is only its fallback:
 * rewriting megabytes of it after every write of the file would cost the typing a long task each
 * time, so it is brought up to date at most this often, and at once when a tab opens or closes.
 */
export const PARTIAL_REFRESH_MS = 3000;
let partialStoredAt: number | null = null;
let partialTabCount = 0;

/**
 * Writes every record; the caller has stored the source text first. When local storage refuses
 * the cache, the host keeps it whole in a file and local storage the tabs that fit.
 */
export function writeTabCacheRecords(): void {
  const docs = documentList();
  const activeIndex = Math.max(0, docs.findIndex((d) => d.id === activeDocumentId()));
  const savedAt = now();
  const pieces = docs.map(tabPiece);
  const cache = cacheValue(
    pieces.map((p) => p.json),
    activeIndex,
    savedAt,
  );
  const generation = ++written;
  if (trySetItem(store(), CACHE_KEY, cache)) {
    writtenWhole = generation;
    partialStoredAt = null;
    cacheFitsAgain();
    return;
  }
  keepCacheOutside(cache, () => {
    // A whole value stored since is newer than this one: it stays.
    if (writtenWhole >= generation) return;
    const fresh = partialStoredAt !== null && savedAt - partialStoredAt < PARTIAL_REFRESH_MS;
    if (fresh && partialTabCount === pieces.length) return;
    if (storeWhatFits(store(), CACHE_KEY, pieces, activeIndex, savedAt) >= 0) {
      partialStoredAt = savedAt;
      partialTabCount = pieces.length;
    }
  });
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
}

/** A stored cache as records; null when it holds no tab. Throws when it cannot be read. */
function readCache(raw: string): ReadCache | null {
  const parsed = JSON.parse(raw) as { tabs?: unknown; activeIndex?: unknown; overflow?: unknown } | null;
  const partial = parsed?.overflow === true;
  if (!Array.isArray(parsed?.tabs) || parsed.tabs.length === 0) return partial ? { tabs: [], activeIndex: 0, partial } : null;
  // Every element is read before any record is made, so a bad one leaves the list as it was.
  const tabs = parsed.tabs.map(readTab);
  return { tabs, activeIndex: readActiveIndex(parsed.activeIndex, tabs.length), partial };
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

/** Builds the document list from the cache; true when it did. Unreadable caches change nothing. */
export function restoreTabCache(): boolean {
  let tabs: CachedTab[];
  let activeIndex: number;
  try {
    const raw = store().getItem(CACHE_KEY);
    if (!raw) return false;
    let found = readCache(raw);
    // A partial value yields to the file, which was written before it; without a usable file
    // the tabs it kept are still restored.
    if (found?.partial) found = readOverflowFile() ?? found;
    if (!found || found.tabs.length === 0) return false;
    ({ tabs, activeIndex } = found);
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
