// The recent list: the last files opened or saved, newest first, kept in local storage, and
// the dialog that offers them for reopening.
import { fileNameOf } from '../paths';
import { page } from '../page';

export const RECENT_KEY = 'scrivlet-recent';
export const RECENT_LIMIT = 10;
export const NO_RECENT_FILES = '暂无最近文件';

export interface RecentEntry {
  path: string;
  title: string;
  at: number;
}

let now: () => number = Date.now;

/** Replaces the clock that stamps new entries; for tests. */
export function useRecentClock(clock: () => number): void {
  now = clock;
}

function isEntry(value: unknown): value is RecentEntry {
  return typeof value === 'object' && value !== null && typeof (value as RecentEntry).path === 'string';
}

/**
 * The stored list; an absent, unreadable or non-array value is an empty list. Elements without
 * a text path could neither be shown nor reopened, so they are left out.
 */
export function readRecentList(): RecentEntry[] {
  try {
    const parsed: unknown = JSON.parse(localStorage.getItem(RECENT_KEY) ?? '[]');
    return Array.isArray(parsed) ? parsed.filter(isEntry) : [];
  } catch {
    return [];
  }
}

export function addToRecentList(path: string): void {
  const kept = readRecentList().filter((entry) => entry.path !== path);
  const list = [{ path, title: fileNameOf(path), at: now() }, ...kept].slice(0, RECENT_LIMIT);
  try {
    localStorage.setItem(RECENT_KEY, JSON.stringify(list));
  } catch {
    // A refused write keeps the previous list.
  }
}

/** Fills the dialog with the list as it is now and shows it; it is not refreshed while open. */
export function showRecentDialog(open: (path: string) => unknown): void {
  const { recentList, recentModal } = page();
  const entries = readRecentList();
  const items = entries.map((entry) => {
    const item = document.createElement('li');
    item.className = 'recent-item';
    item.textContent = typeof entry.title === 'string' ? entry.title : fileNameOf(entry.path);
    item.title = entry.path;
    item.addEventListener('click', () => {
      hideRecentDialog();
      void open(entry.path);
    });
    return item;
  });
  if (items.length === 0) {
    const empty = document.createElement('li');
    empty.className = 'side-empty';
    empty.textContent = NO_RECENT_FILES;
    items.push(empty);
  }
  recentList.replaceChildren(...items);
  recentModal.classList.remove('hidden');
}

export function hideRecentDialog(): void {
  page().recentModal.classList.add('hidden');
}
