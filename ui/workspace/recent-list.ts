// The recent list: the last files opened or saved, newest first, kept in local storage, and
// the dialog that offers them for reopening.
import { callCommand } from '../host';
import { fileNameOf, shownFolderOf } from '../paths';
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

// The home folder, asked of the host once; null when it cannot tell.
let home: Promise<string | null> | null = null;

function homeFolder(): Promise<string | null> {
  home ??= callCommand<string>('home_folder').then(
    (folder) => (typeof folder === 'string' && folder !== '' ? folder : null),
    () => null,
  );
  return home;
}

/**
 * Fills the dialog with the list as it is now and shows it; it is not refreshed while open.
 * Each file's folder stands under its name, so that two files of one name can be told apart.
 */
export async function showRecentDialog(open: (path: string) => unknown): Promise<void> {
  const entries = readRecentList();
  const shortened = entries.length > 0 ? await homeFolder() : null;
  const { recentList, recentModal } = page();
  const items = entries.map((entry) => {
    const item = document.createElement('li');
    item.className = 'recent-item';
    const name = document.createElement('span');
    name.className = 'recent-name';
    name.textContent = typeof entry.title === 'string' ? entry.title : fileNameOf(entry.path);
    const folder = document.createElement('span');
    folder.className = 'recent-folder';
    folder.textContent = shownFolderOf(entry.path, shortened);
    item.append(name, folder);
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
