// How much of the tab cache local storage can hold. The engine allows 5 MiB per origin, summed
// over every key and value, and counts a text at one byte per character while all of its
// characters are Latin-1, at two once any is not. A value over the limit is refused whole.

export const LOCAL_STORAGE_QUOTA_BYTES = 5 * 1024 * 1024;

const beyondLatin1 = /[^\u0000-\u00ff]/;

/** Bytes the engine counts for a text. */
export function storedBytes(text: string): number {
  return beyondLatin1.test(text) ? 2 * text.length : text.length;
}

/** One tab's record as JSON, and whether it holds any character beyond Latin-1. */
export interface TabPiece {
  json: string;
  wide(): boolean;
}

/**
 * The stored text: exactly what JSON.stringify gives for { tabs, activeIndex, savedAt }. A value
 * that holds only some of the tabs says so with a last key, `overflow`, which tells start-up
 * that the whole cache is in the host's file.
 */
export function cacheValue(tabs: readonly string[], activeIndex: number, savedAt: number, partial = false): string {
  const marker = partial ? ',"overflow":true' : '';
  return `{"tabs":[${tabs.join(',')}],"activeIndex":${activeIndex},"savedAt":${JSON.stringify(savedAt)}${marker}}`;
}

/** Bytes held under every other key: the room they leave is what the cache may use. */
export function bytesOfOtherItems(storage: Storage, key: string): number {
  let bytes = 0;
  for (let i = 0; i < storage.length; i++) {
    const name = storage.key(i);
    if (name === null || name === key) continue;
    bytes += storedBytes(name) + storedBytes(storage.getItem(name) ?? '');
  }
  return bytes;
}

/**
 * The positions of the tabs a partial value keeps within `budget` bytes, in tab order: the
 * smallest first, so that as many tabs as possible stay whole. `frame` is the length of the
 * value without any tab.
 */
export function tabsThatFit(pieces: readonly TabPiece[], budget: number, frame: number): number[] {
  const bySize = pieces.map((_, i) => i).sort((a, b) => pieces[a].json.length - pieces[b].json.length);
  const kept: number[] = [];
  let length = frame;
  let wide = false;
  for (const i of bySize) {
    const grown = length + pieces[i].json.length + (kept.length > 0 ? 1 : 0);
    const grownWide: boolean = wide || pieces[i].wide();
    if (grown * (grownWide ? 2 : 1) > budget) continue;
    kept.push(i);
    length = grown;
    wide = grownWide;
  }
  return kept.sort((a, b) => a - b);
}

/** Stores `value` under `key`; false when the store refuses it. */
export function trySetItem(storage: Storage, key: string, value: string): boolean {
  try {
    storage.setItem(key, value);
    return true;
  } catch {
    return false;
  }
}

/** The length of a value that holds only some of `count` tabs, without any of them. */
export function partialFrame(savedAt: number, count: number): number {
  return cacheValue([], 0, savedAt, true).length + String(count).length;
}

/** The bytes the cache may take under `key`: what the other keys leave, and at most `cap`. */
export function roomForCache(storage: Storage, key: string, cap = LOCAL_STORAGE_QUOTA_BYTES): number {
  return Math.min(cap, LOCAL_STORAGE_QUOTA_BYTES - bytesOfOtherItems(storage, key) - storedBytes(key));
}

/**
 * Stores the tabs that fit (within `cap` bytes, or the room local storage has), marked as
 * partial; the active position points into the kept tabs (the first when the active one is not
 * kept). Should the store still refuse, the largest kept tab is left out and the write tried
 * again, down to no tab at all. Answers how many tabs were kept, or -1 when nothing could be
 * stored.
 */
export function storeWhatFits(
  storage: Storage,
  key: string,
  pieces: readonly TabPiece[],
  activeIndex: number,
  savedAt: number,
  cap = LOCAL_STORAGE_QUOTA_BYTES,
): number {
  const kept = tabsThatFit(pieces, roomForCache(storage, key, cap), partialFrame(savedAt, pieces.length));
  for (;;) {
    const active = Math.max(0, kept.indexOf(activeIndex));
    const value = cacheValue(kept.map((i) => pieces[i].json), active, savedAt, true);
    if (trySetItem(storage, key, value)) return kept.length;
    if (kept.length === 0) return -1;
    const largest = kept.reduce((a, b) => (pieces[b].json.length > pieces[a].json.length ? b : a));
    kept.splice(kept.indexOf(largest), 1);
  }
}
