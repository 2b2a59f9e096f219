// The tab cache: every open document with its full text in local storage, so that all tabs,
// unsaved text included, come back after a restart.
import { fileNameOf } from '../paths';
import {
  UNTITLED,
  activeDocument,
  activeDocumentId,
  createDocument,
  documentList,
  setActiveDocument,
  type Document,
} from './document-list';
import { showStatus } from './status';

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
}

interface SerialisedTab extends CachedTab {
  json: string;
}

// While typing only the active document changes; the others keep the JSON of their last write
// instead of being serialised again on every keystroke.
const serialised = new WeakMap<Document, SerialisedTab>();

function tabJson(doc: Document): string {
  const { path, content, dirty } = doc;
  const last = serialised.get(doc);
  if (last && last.content === content && last.path === path && last.dirty === dirty) return last.json;
  const json = JSON.stringify({ path, content, dirty } satisfies CachedTab);
  serialised.set(doc, { path, content, dirty, json });
  return json;
}

/** Writes every record; the caller has stored the source text first. A refused write is dropped. */
export function writeTabCacheRecords(): void {
  const docs = documentList();
  const activeIndex = Math.max(0, docs.findIndex((d) => d.id === activeDocumentId()));
  // The text JSON.stringify gives for { tabs, activeIndex, savedAt }, put together from pieces.
  const cache = `{"tabs":[${docs.map(tabJson).join(',')}],"activeIndex":${activeIndex},"savedAt":${JSON.stringify(now())}}`;
  try {
    localStorage.setItem(CACHE_KEY, cache);
  } catch {
    // Over quota or storage disabled: the previous value stays.
  }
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

/** Builds the document list from the cache; true when it did. Unreadable caches change nothing. */
export function restoreTabCache(): boolean {
  let tabs: CachedTab[];
  let activeIndex: number;
  try {
    const raw = localStorage.getItem(CACHE_KEY);
    if (!raw) return false;
    const parsed = JSON.parse(raw) as { tabs?: unknown; activeIndex?: unknown };
    if (!Array.isArray(parsed.tabs) || parsed.tabs.length === 0) return false;
    // Every element is read before any record is made, so a bad one leaves the list as it was.
    tabs = parsed.tabs.map(readTab);
    activeIndex = readActiveIndex(parsed.activeIndex, tabs.length);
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
