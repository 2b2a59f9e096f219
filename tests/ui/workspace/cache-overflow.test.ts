import { afterEach, describe, expect, it, vi } from 'vitest';
import {
  LOCAL_STORAGE_QUOTA_BYTES,
  storeWhatFits,
  storedBytes,
  tabsThatFit,
  type TabPiece,
} from '../../../ui/workspace/cache-fit';
import {
  HANDOVER_APART_CHARS,
  NOTICE_STANDS_MS,
  OVERFLOW_CLEANUP_DELAY_MS,
  OVERFLOW_FAILED,
  OVERFLOW_NOTICE,
  OVERFLOW_UNREADABLE,
} from '../../../ui/workspace/cache-overflow';
import { writeTabCache } from '../../../ui/workspace/cache-writer';
import { activeDocument, documentList } from '../../../ui/workspace/document-list';
import { startFrontEnd } from '../../../ui/workspace/startup';
import { CACHE_KEY, LOCAL_CACHE_BYTES, useCacheStorage } from '../../../ui/workspace/tab-cache';
import { newTab } from '../../../ui/workspace/tabs';
import { loadFilesPage, settle, typeText, unloadFilesPage, type FileHost, type FilesFixture } from '../support/files';
import { QuotaStorage } from '../support/quota-storage';
import { testSteps } from '../support/page';

const piece = (json: string): TabPiece => ({ json, wide: () => storedBytes(json) > json.length });

describe('what local storage can hold', () => {
  it.each([
    ['plain ASCII', 'abc', 3],
    ['Latin-1 beyond ASCII', 'café ÿ', 6],
    ['one Chinese character among ASCII', 'abc中', 8],
    ['a character outside the basic plane (two code units)', 'a😀', 6],
    ['nothing', '', 0],
  ])('counts %s', (_, text, expected) => {
    expect(storedBytes(text)).toBe(expected);
  });

  it.each([
    // budget, pieces, kept positions
    ['keeps the smallest tabs first, in tab order', 100, ['x'.repeat(60), 'y'.repeat(30), 'z'.repeat(20)], [1, 2]],
    ['leaves out a wide tab that would double the whole value', 100, ['a'.repeat(30), '中'.repeat(30), 'b'.repeat(10)], [0, 2]],
    ['keeps a wide tab when the doubled value still fits', 100, ['a'.repeat(10), '中'.repeat(10)], [0, 1]],
    ['keeps nothing when no tab fits beside the frame', 30, ['a'.repeat(25)], []],
  ])('%s', (_, budget, jsons, kept) => {
    // A frame of 10 characters; a separator between kept tabs.
    expect(tabsThatFit(jsons.map(piece), budget, 10)).toEqual(kept);
  });

  it('stores the tabs that fit, marked, with the active position among them', () => {
    const storage = new QuotaStorage();
    storage.setItem('scrivlet-theme', 'dark');
    const pieces = ['中'.repeat(1_000_000), 'a'.repeat(100), '文'.repeat(1_700_000), 'b'.repeat(10)].map((t) =>
      piece(JSON.stringify({ path: null, content: t, dirty: true })),
    );
    expect(storeWhatFits(storage, CACHE_KEY, pieces, 1, 42)).toBe(3);
    const stored = JSON.parse(storage.getItem(CACHE_KEY)!);
    expect(stored.tabs.map((t: { content: string }) => t.content.length)).toEqual([1_000_000, 100, 10]);
    expect(stored).toMatchObject({ activeIndex: 1, savedAt: 42, overflow: true });
    expect(storage.used()).toBeLessThanOrEqual(LOCAL_STORAGE_QUOTA_BYTES);
    expect(storage.getItem('scrivlet-theme')).toBe('dark');
  });

  it('leaves out the largest kept tab while the store still refuses, down to none', () => {
    // A store smaller than the engine's usual quota: the estimate is too generous.
    const storage = new QuotaStorage(3000);
    const pieces = ['a'.repeat(2000), 'b'.repeat(1000), 'c'.repeat(500)].map((t) => piece(JSON.stringify(t)));
    expect(storeWhatFits(storage, CACHE_KEY, pieces, 0, 1)).toBe(2);
    expect(JSON.parse(storage.getItem(CACHE_KEY)!)).toEqual({
      tabs: ['b'.repeat(1000), 'c'.repeat(500)],
      activeIndex: 0,
      savedAt: 1,
      overflow: true,
    });
    expect(storeWhatFits(new QuotaStorage(10), CACHE_KEY, pieces, 0, 1)).toBe(-1);
  });
});

// The host's data folder, as the overflow commands see it.
interface DataFolder {
  file: string | null;
  aside: string | null;
}

function serveOverflow(host: FileHost, folder: DataFolder): void {
  host.handlers.write_tab_cache_overflow = (args) => {
    folder.file = args.content as string;
    return null;
  };
  host.handlers.read_tab_cache_overflow = () => folder.file;
  host.handlers.remove_tab_cache_overflow = () => {
    folder.file = null;
    return null;
  };
  host.handlers.set_aside_tab_cache_overflow = () => {
    folder.aside = folder.file;
    folder.file = null;
    return null;
  };
}

type Tab = [path: string | null, content: string, dirty: boolean];

const tabsNow = (): Tab[] => documentList().map((d) => [d.path, d.content, d.dirty]);
const activeNow = () => documentList().indexOf(activeDocument());

const chinese = (n: number, seed = '中文字') => seed.repeat(Math.ceil(n / seed.length)).slice(0, n);
// Three tabs of a million Chinese characters each are 6 MB to the engine: more than the quota.
const bigTabs: Tab[] = [
  ['/d/一.md', chinese(1_000_000, '一二三'), true],
  [null, chinese(1_000_000, '四五六'), true],
  ['/d/七.md', chinese(1_000_000, '七八九'), false],
];

let fx: FilesFixture;
let storage: QuotaStorage;
let folder: DataFolder;

/** A first run with `tabs` open (the last one active, typed into) and their cache written. */
async function runWith(tabs: Tab[]): Promise<void> {
  fx = loadFilesPage();
  storage = new QuotaStorage();
  useCacheStorage(storage);
  folder = { file: null, aside: null };
  serveOverflow(fx.files, folder);
  for (let i = 1; i < tabs.length; i++) newTab();
  // The others are in the background: their records hold their text.
  tabs.slice(0, -1).forEach(([path, content, dirty], i) => Object.assign(documentList()[i], { path, content, dirty }));
  const [path, content, dirty] = tabs[tabs.length - 1];
  typeText(content);
  Object.assign(activeDocument(), { path, dirty });
  writeTabCache();
  await settle();
}

/** Start-up again on what the last run left in local storage and in the data folder. */
async function restart(kept = storage, left = folder): Promise<void> {
  unloadFilesPage();
  fx = loadFilesPage(false);
  useCacheStorage(kept);
  serveOverflow(fx.files, left);
  await startFrontEnd(testSteps);
  await settle();
}

afterEach(() => {
  unloadFilesPage();
  vi.useRealTimers();
  vi.restoreAllMocks();
});

describe('a tab cache larger than local storage', () => {
  const small: Tab = [null, '新标签页', true];

  it('brings every tab back whole after a restart, and tells the user', async () => {
    await runWith([...bigTabs, small]);
    expect(fx.page.status.textContent).toBe(OVERFLOW_NOTICE);
    expect(JSON.parse(folder.file!)).toMatchObject({ tabs: [...bigTabs, small].map(([path, content, dirty]) => ({ path, content, dirty })), activeIndex: 3 });
    // Local storage keeps, in the same format, the tabs that fit in its small share: the small one.
    const partial = JSON.parse(storage.getItem(CACHE_KEY)!);
    expect(partial.tabs.map((t: { content: string }) => t.content)).toEqual(['新标签页']);
    expect(partial).toMatchObject({ activeIndex: 0, overflow: true });

    await restart();
    expect(tabsNow()).toEqual([...bigTabs, small]);
    expect(activeNow()).toBe(3);
    expect(fx.page.status.textContent).toBe('已恢复上次未保存的内容');
    expect(fx.files.log).toContain('read_tab_cache_overflow');
  });

  it('reads no file at start-up when local storage holds a whole cache (an earlier version\'s, or one kept there while the file failed)', async () => {
    await runWith([[null, 'short', true]]);
    storage.setItem(CACHE_KEY, JSON.stringify({ tabs: [{ path: null, content: 'short', dirty: true }], activeIndex: 0, savedAt: 1 }));
    folder.file = JSON.stringify({ tabs: [{ path: null, content: 'stale', dirty: true }], activeIndex: 0, savedAt: 1 });
    await restart();
    expect(tabsNow()).toEqual([[null, 'short', true]]);
    expect(fx.files.log).not.toContain('read_tab_cache_overflow');
  });

  it('shows the notice once a session, again only when typing replaced it before it stood', async () => {
    vi.useFakeTimers();
    await runWith([...bigTabs, small]);
    expect(fx.page.status.textContent).toBe(OVERFLOW_NOTICE);
    typeText('新标签页!');
    writeTabCache();
    await settle();
    expect(fx.page.status.textContent).not.toBe(OVERFLOW_NOTICE);
    vi.advanceTimersByTime(NOTICE_STANDS_MS);
    // Replaced by the statistics at once: due again, and this time it stands.
    typeText('新标签页!!');
    writeTabCache();
    await settle();
    expect(fx.page.status.textContent).toBe(OVERFLOW_NOTICE);
    vi.advanceTimersByTime(NOTICE_STANDS_MS);
    typeText('新标签页!!!');
    writeTabCache();
    await settle();
    expect(fx.page.status.textContent).not.toBe(OVERFLOW_NOTICE);
    expect(JSON.parse(folder.file!).tabs[3].content).toBe('新标签页!!!');
  });

  it('writes the file every time, and the partial value in local storage only when the tabs change', async () => {
    await runWith([...bigTabs, small]);
    const partialText = () => JSON.parse(storage.getItem(CACHE_KEY)!).tabs.at(-1).content;
    const edit = async (text: string, ms: number) => {
      fx.clock.advance(ms);
      typeText(text);
      writeTabCache();
      await settle();
    };
    await edit('a', 1000);
    expect(JSON.parse(folder.file!).tabs[3].content).toBe('a');
    expect(partialText()).toBe('新标签页');
    // However long the typing goes on: each write of local storage stays in its log until the next start.
    await edit('ab', 60_000);
    await edit('abc', 10);
    expect(JSON.parse(folder.file!).tabs[3].content).toBe('abc');
    expect(partialText()).toBe('新标签页');
    // A new tab: the partial value follows at its first write.
    newTab();
    writeTabCache();
    await settle();
    const partial = JSON.parse(storage.getItem(CACHE_KEY)!);
    expect(partial.tabs.map((t: { content: string }) => t.content)).toEqual(['abc', '']);
    expect(JSON.parse(folder.file!).tabs).toHaveLength(5);
  });

  it('reports a failed write of the file once and keeps the previous local value', async () => {
    await runWith([bigTabs[0], small]);
    const before = storage.getItem(CACHE_KEY);
    expect(JSON.parse(before!)).toMatchObject({ tabs: [{ content: '新标签页' }], overflow: true });
    const fileWrites = () => fx.files.log.filter((c) => c === 'write_tab_cache_overflow').length;
    const writtenBefore = fileWrites();
    fx.files.handlers.write_tab_cache_overflow = () => {
      throw new Error('No space left on device (os error 28)');
    };
    documentList()[0].content = bigTabs.map(([, content]) => content).join('');
    writeTabCache();
    await settle();
    expect(fx.page.status.textContent).toBe(OVERFLOW_FAILED + 'No space left on device (os error 28)');
    typeText('small!');
    writeTabCache();
    await settle();
    expect(fileWrites() - writtenBefore).toBe(2);
    expect(fx.page.status.textContent).not.toContain(OVERFLOW_FAILED);
    expect(storage.getItem(CACHE_KEY)).toBe(before);
  });
});

describe("local storage's share of a cache that the file holds", () => {
  const small: Tab = [null, '新标签页', true];
  const cacheWrites = () => storage.tried.filter((key) => key === CACHE_KEY).length;

  it('is not written again while only a large tab is typed into, however many edits', async () => {
    await runWith([...bigTabs, small]);
    const before = cacheWrites();
    documentList()[3].content = '新标签页';
    for (let i = 1; i <= 20; i++) {
      fx.clock.advance(10_000);
      Object.assign(documentList()[0], { content: bigTabs[0][1] + '改'.repeat(i) });
      writeTabCache();
      await settle();
    }
    expect(JSON.parse(folder.file!).tabs[0].content).toBe(bigTabs[0][1] + '改'.repeat(20));
    expect(cacheWrites()).toBe(before);
  });

  it('keeps a cache just over its share out of local storage, without telling the user of any limit', async () => {
    await runWith([[null, 'a'.repeat(LOCAL_CACHE_BYTES), true], small]);
    expect(JSON.parse(folder.file!).tabs[0].content).toHaveLength(LOCAL_CACHE_BYTES);
    expect(JSON.parse(storage.getItem(CACHE_KEY)!)).toMatchObject({ tabs: [{ content: '新标签页' }], overflow: true });
    expect(fx.page.status.textContent).not.toBe(OVERFLOW_NOTICE);
    // Without the file it is kept whole in local storage again, as it fits there.
    fx.files.handlers.write_tab_cache_overflow = () => {
      throw new Error('Permission denied (os error 13)');
    };
    typeText('新标签页!');
    writeTabCache();
    await settle();
    expect(JSON.parse(storage.getItem(CACHE_KEY)!)).toMatchObject({ tabs: [{ content: 'a'.repeat(LOCAL_CACHE_BYTES) }, { content: '新标签页!' }] });
    expect(fx.page.status.textContent).not.toContain(OVERFLOW_FAILED);
  });

  it.each([
    ['its write still waiting', false],
    ['its write already in the file', true],
  ])('holds the small tab typed into last once the window has closed (%s), should the file be damaged', async (_, writtenBefore) => {
    await runWith([...bigTabs, small]);
    // Typed after the last write of the share, which edits never bring up to date.
    fx.clock.advance(1000);
    typeText('最后写下的字');
    if (writtenBefore) {
      writeTabCache();
      await settle();
      expect(JSON.parse(folder.file!).tabs[3].content).toBe('最后写下的字');
    }
    await window.__velumenBeforeClose?.();
    await settle();
    folder.file = '{"tabs": [{"path": nu';
    await restart();
    expect(tabsNow()).toEqual([[null, '最后写下的字', true]]);
    expect(fx.page.status.textContent).toBe(OVERFLOW_UNREADABLE);
  });
});

describe('a restart after a crash between the file and local storage', () => {
  const small: Tab = [null, 'small', true];

  it.each([
    // What local storage held before the write that the crash cut short, and what comes back.
    ['the whole older cache: that older state', false, 'older'],
    ['an older partial value: the newer file', true, 'newer'],
  ])('with %s', async (_, olderWasPartial, expected) => {
    await runWith(olderWasPartial ? [...bigTabs, small] : [[null, '短', true], small]);
    const older = tabsNow();
    // A whole value, as an earlier version kept a small cache, or this one while the file failed.
    if (!olderWasPartial) {
      storage.setItem(CACHE_KEY, JSON.stringify({ tabs: older.map(([path, content, dirty]) => ({ path, content, dirty })), activeIndex: 1, savedAt: 1 }));
    }
    // The next write: the file is written, local storage is not (the crash comes in between).
    fx.files.handlers.write_tab_cache_overflow = undefined as never;
    documentList()[0].content = olderWasPartial ? bigTabs[0][1] + '改' : bigTabs[0][1];
    typeText('small, edited');
    writeTabCache();
    await settle();
    const newer = tabsNow();
    const call = fx.files.next('write_tab_cache_overflow');
    const leftInStorage = new QuotaStorage();
    for (const [k, v] of storage.items) leftInStorage.items.set(k, v);
    folder.file = call.args.content as string;

    await restart(leftInStorage, folder);
    expect(tabsNow()).toEqual(expected === 'older' ? older : newer);
    expect(tabsNow()).not.toEqual(expected === 'older' ? newer : older);
  });

  it('keeps the cache whole in local storage while the file cannot be written, and lets the old file go well after', async () => {
    vi.useFakeTimers();
    await runWith([[null, '短', true], small]);
    expect(folder.file).not.toBeNull();
    fx.files.handlers.write_tab_cache_overflow = () => {
      throw new Error('Permission denied (os error 13)');
    };
    typeText('small, edited');
    writeTabCache();
    await settle();
    const whole = JSON.parse(storage.getItem(CACHE_KEY)!);
    expect(whole).toMatchObject({ tabs: [{ content: '短' }, { content: 'small, edited' }] });
    expect(whole.overflow).toBeUndefined();
    expect(fx.page.status.textContent).not.toContain(OVERFLOW_FAILED);

    // The file goes only well after the whole value was stored.
    vi.advanceTimersByTime(OVERFLOW_CLEANUP_DELAY_MS - 1);
    await settle();
    expect(folder.file).not.toBeNull();
    vi.advanceTimersByTime(1);
    await settle();
    expect(folder.file).toBeNull();
    expect(fx.files.log.filter((c) => c === 'remove_tab_cache_overflow')).toHaveLength(1);
  });

  it('keeps the file when the cache overflows again before the clean-up', async () => {
    vi.useFakeTimers();
    await runWith([...bigTabs, small]);
    Object.assign(documentList()[0], { content: 'short', dirty: false });
    writeTabCache();
    vi.advanceTimersByTime(OVERFLOW_CLEANUP_DELAY_MS / 2);
    Object.assign(documentList()[0], { content: bigTabs[0][1] });
    writeTabCache();
    await settle();
    vi.advanceTimersByTime(OVERFLOW_CLEANUP_DELAY_MS);
    await settle();
    expect(fx.files.log).not.toContain('remove_tab_cache_overflow');
    expect(JSON.parse(folder.file!).tabs[0].content).toBe(bigTabs[0][1]);
  });

  it('lets the window close only once the write of the file is done', async () => {
    await runWith([...bigTabs, small]);
    fx.files.handlers.write_tab_cache_overflow = undefined as never;
    typeText('last words');
    let closed = false;
    void window.__velumenBeforeClose?.()?.then(() => (closed = true));
    await settle();
    expect(closed).toBe(false);
    const call = fx.files.next('write_tab_cache_overflow');
    expect(JSON.parse(call.args.content as string).tabs[3].content).toBe('last words');
    await call.answer(null);
    expect(closed).toBe(true);
  });
});

describe('a cache long enough to go to the host in a task of its own', () => {
  const long: Tab = [null, chinese(HANDOVER_APART_CHARS, '长文本'), true];

  it('is written in the next task, and a close meanwhile waits for it and for the last words', async () => {
    vi.useFakeTimers();
    await runWith([long]);
    await vi.advanceTimersByTimeAsync(0);
    expect(JSON.parse(folder.file!).tabs[0].content).toBe(long[1]);
    typeText(`${long[1]}尾`);
    writeTabCache();
    await settle();
    // Made, not yet handed over.
    expect(JSON.parse(folder.file!).tabs[0].content).toBe(long[1]);
    let closed = false;
    void window.__velumenBeforeClose?.()?.then(() => (closed = true));
    await settle();
    expect(closed).toBe(false);
    await vi.advanceTimersByTimeAsync(0);
    expect(closed).toBe(true);
    expect(JSON.parse(folder.file!).tabs[0].content).toBe(`${long[1]}尾`);
    vi.useRealTimers();
  });
});

describe('an overflow file that cannot be used', () => {
  const small: Tab = [null, 'small', true];
  const wellFormed = JSON.stringify({ tabs: [{ path: null, content: 'x', dirty: true }], activeIndex: 0, savedAt: 1 });

  it.each([
    ['malformed JSON', { file: '{"tabs": [{"path": nu' }],
    ['no tab list', { file: '{"activeIndex": 0}' }],
    ['an empty tab list', { file: '{"tabs": []}' }],
    ['a tab that is no object', { file: '{"tabs": [3]}' }],
    ['a path that is no text', { file: '{"tabs": [{"path": 1, "content": "x"}]}' }],
    ['a partial value', { file: wellFormed.replace(/}$/, ',"overflow":true}') }],
    ['no file', { file: null }],
    ['a read the host refused', { error: 'the file is not valid UTF-8' }],
  ])('(%s) restores the tabs local storage kept, says so and keeps the file aside', async (_, found) => {
    await runWith([...bigTabs, small]);
    const kept = JSON.parse(storage.getItem(CACHE_KEY)!).tabs.map((t: { content: string }) => t.content);
    folder.file = 'file' in found ? found.file : 'unread';
    if ('error' in found) {
      const error = found.error;
      fx.files.handlers.read_tab_cache_overflow = () => {
        throw new Error(error);
      };
    }
    const unreadable = folder.file;
    unloadFilesPage();
    fx = loadFilesPage(false);
    useCacheStorage(storage);
    serveOverflow(fx.files, folder);
    if ('error' in found) {
      fx.files.handlers.read_tab_cache_overflow = () => {
        throw new Error(found.error);
      };
    }
    await startFrontEnd(testSteps);
    await settle();
    expect(documentList().map((d) => d.content)).toEqual(kept);
    expect(fx.page.status.textContent).toBe(OVERFLOW_UNREADABLE);
    expect(folder.aside).toBe(unreadable);
    expect(folder.file).toBeNull();
  });

  it('starts with one untitled document when local storage kept no tab either', async () => {
    await runWith([[null, chinese(2_700_000), true]]);
    expect(JSON.parse(storage.getItem(CACHE_KEY)!)).toMatchObject({ tabs: [], overflow: true });
    folder.file = '{';
    await restart();
    expect(tabsNow()).toEqual([[null, '', false]]);
    expect(fx.page.status.textContent).toBe(OVERFLOW_UNREADABLE);
  });
});
