import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { activeDocument, documentList } from '../../../ui/workspace/document-list';
import { CACHE_ESCAPE_SLICE_MS, CACHE_WRITE_DELAY_MS, CACHE_WRITE_QUIET_MS } from '../../../ui/workspace/cache-writer';
import { CACHE_KEY } from '../../../ui/workspace/tab-cache';
import { RECENT_KEY, addToRecentList, readRecentList } from '../../../ui/workspace/recent-list';
import { startFrontEnd } from '../../../ui/workspace/startup';
import { newTab, switchTab } from '../../../ui/workspace/tabs';
import { closeTab } from '../../../ui/workspace/close-tab';
import { shownFolderOf } from '../../../ui/paths';
import { loadFilesPage, settle, strip, typeText, unloadFilesPage, type FilesFixture } from '../support/files';
import { cacheRecords, sourceValue, testSteps } from '../support/page';

let fx: FilesFixture;

afterEach(() => {
  unloadFilesPage();
  vi.restoreAllMocks();
});

/** The cache as last written: the records the host's file holds. */
function storedCache(): unknown {
  return JSON.parse(cacheRecords(fx.files.cacheFile)!);
}

describe('restoring the tab cache at start-up', () => {
  beforeEach(() => {
    fx = loadFilesPage(false);
  });

  function startWith(stored: string): void {
    localStorage.setItem(CACHE_KEY, stored);
    startFrontEnd(testSteps);
  }

  const three = (activeIndex: unknown) =>
    JSON.stringify({
      tabs: [
        { path: '/d/a.md', content: 'A', dirty: false },
        { path: null, content: 'B', dirty: true },
        { path: 'C:\\notes\\c.md', content: 'C', dirty: false },
      ],
      ...(activeIndex === undefined ? {} : { activeIndex }),
      savedAt: 1,
    });

  it.each([
    ['7', three(7), '*c.md'],
    ['-1', three(-1), '*a.md'],
    ['missing', three(undefined), '*a.md'],
    ['1', three(1), '*未命名.md●'],
    ['a fraction', three(1.5), '*a.md'],
    ['text', three('2'), '*a.md'],
    ['huge (1e999)', three(7).replace('"activeIndex":7', '"activeIndex":1e999'), '*a.md'],
  ])('clamps activeIndex %s into the list', (_, stored, active) => {
    startWith(stored);
    expect(strip(fx).filter((t) => t.startsWith('*'))).toEqual([active]);
    expect(sourceValue()).toBe(activeDocument().content);
  });

  it('rebuilds titles, ids and empty stamps, and shows the message for the active document', () => {
    startWith(three(2));
    expect(strip(fx)).toEqual(['a.md', '未命名.md●', '*c.md']);
    expect(documentList().map((d) => [d.id, d.path, d.lastStat])).toEqual([
      [1, '/d/a.md', null],
      [2, null, null],
      [3, 'C:\\notes\\c.md', null],
    ]);
    expect(fx.page.status.textContent).toBe('已恢复上次内容：c.md');
    expect(fx.page.filename.textContent).toBe('c.md');
  });

  it('says the unsaved content came back when the active document has no file', () => {
    startWith(three(1));
    expect(fx.page.status.textContent).toBe('已恢复上次未保存的内容');
    expect(sourceValue()).toBe('B');
  });

  it('takes odd fields of a readable tab as an empty text, a truthy flag and no file', () => {
    startWith(JSON.stringify({ tabs: [{ content: 42, dirty: 1 }, { path: '', content: ['x'], dirty: 'yes' }, {}] }));
    expect(documentList().map((d) => [d.path, d.title, d.content, d.dirty])).toEqual([
      [null, '未命名.md', '', true],
      [null, '未命名.md', '', true],
      [null, '未命名.md', '', false],
    ]);
  });

  it.each([
    ['malformed JSON', '{"tabs": [ {"path": null'],
    ['an empty tab list', '{"tabs": [], "activeIndex": 0}'],
    ['tabs that are no list', '{"tabs": {"0": {"content": "x"}}}'],
    ['no tabs at all', '{"activeIndex": 0}'],
    ['a JSON null', 'null'],
    ['a number', '5'],
    ['an empty text', ''],
    ['a tab that is no object', '{"tabs": [{"content": "kept?"}, 3]}'],
    ['a tab that is null', '{"tabs": [null]}'],
    ['a path that is no text', '{"tabs": [{"path": 12, "content": "x"}]}'],
  ])('starts fresh and silently from %s', (_, stored) => {
    startWith(stored);
    expect(strip(fx)).toEqual(['*未命名.md']);
    expect(documentList().map((d) => d.id)).toEqual([1]);
    expect(fx.page.status.textContent).toBe('行 0 · 0 字 · 0 字符');
    // The unreadable value stays until the next write replaces it.
    expect(localStorage.getItem(CACHE_KEY)).toBe(stored);
  });

  it('writes nothing at start-up', () => {
    startFrontEnd(testSteps);
    expect(localStorage.getItem(CACHE_KEY)).toBeNull();
  });
});

describe('writing the tab cache', () => {
  beforeEach(() => {
    vi.useFakeTimers();
    fx = loadFilesPage();
  });
  afterEach(() => vi.useRealTimers());

  /** Typing, then the wait after which its write has been made. */
  async function typeAndWait(text: string): Promise<void> {
    typeText(text);
    // The host's file takes one write at a time: a later one follows once the earlier is answered.
    await vi.advanceTimersByTimeAsync(CACHE_WRITE_DELAY_MS);
  }

  it('records every document in order with the active position after each edit, new tab, switch and close', async () => {
    await typeAndWait('first');
    expect(storedCache()).toEqual({
      tabs: [{ path: null, content: 'first', dirty: true }],
      activeIndex: 0,
      savedAt: fx.clock.time,
    });
    newTab();
    fx.clock.advance(5);
    typeText('second');
    switchTab(1);
    await vi.advanceTimersByTimeAsync(CACHE_WRITE_DELAY_MS);
    expect(storedCache()).toEqual({
      tabs: [
        { path: null, content: 'first', dirty: true },
        { path: null, content: 'second', dirty: true },
      ],
      activeIndex: 0,
      savedAt: fx.clock.time,
    });
    void closeTab(2);
    await Promise.resolve();
    fx.page.closeDiscard.click();
    await settle();
    await vi.advanceTimersByTimeAsync(CACHE_WRITE_DELAY_MS);
    expect(storedCache()).toMatchObject({ tabs: [{ content: 'first' }], activeIndex: 0 });
  });

  it('stores exactly the JSON of the records, also when a document that is not shown changes', async () => {
    const stored = () => cacheRecords(fx.files.cacheFile);
    const expected = () =>
      JSON.stringify({
        tabs: documentList().map(({ path, content, dirty }) => ({ path, content, dirty })),
        activeIndex: documentList().findIndex((d) => d === activeDocument()),
        savedAt: fx.clock.time,
      });
    // Enough lines for the pane to keep them in several pieces of its line tree.
    const lines = Array.from({ length: 120 }, (_, i) => `${i} "引号" \\ and a\nline \u2028 \ud800 \u0000 end`);
    await typeAndWait(lines.join('\n'));
    expect(stored()).toBe(expected());
    lines[60] += '!';
    typeText(lines.join('\n'));
    newTab();
    await typeAndWait('second');
    expect(stored()).toBe(expected());
    // A document in the background saved under a new name: its record must not be the old one.
    Object.assign(documentList()[0], { path: '/d/新.md', dirty: false, content: 'saved' });
    fx.clock.advance(3);
    await typeAndWait('second!');
    expect(stored()).toBe(expected());
    expect(storedCache()).toMatchObject({ tabs: [{ path: '/d/新.md', content: 'saved', dirty: false }, { content: 'second!' }] });
  });

  it('keeps the previous value when neither the file nor local storage takes the write', async () => {
    await typeAndWait('kept');
    fx.files.handlers.write_tab_cache_overflow = () => {
      throw new Error('No space left on device (os error 28)');
    };
    vi.spyOn(Storage.prototype, 'setItem').mockImplementation(() => {
      throw new DOMException('quota', 'QuotaExceededError');
    });
    await expect(typeAndWait('too much')).resolves.toBeUndefined();
    await settle();
    expect(storedCache()).toMatchObject({ tabs: [{ content: 'kept' }] });
    expect(activeDocument().content).toBe('too much');
  });
});

describe('when an edit reaches the tab cache', () => {
  let writes: string[];

  beforeEach(() => {
    vi.useFakeTimers();
    fx = loadFilesPage();
    writes = [];
    watchCacheWrites();
  });

  /** Each write of the host's file as the texts of its tabs. */
  function watchCacheWrites(): void {
    const write = fx.files.handlers.write_tab_cache_overflow;
    fx.files.handlers.write_tab_cache_overflow = (args) => {
      writes.push((JSON.parse(args.content as string) as { tabs: { content: string }[] }).tabs.map((t) => t.content).join('|'));
      return write(args);
    };
  }
  afterEach(() => vi.useRealTimers());

  it('writes a burst of edits once, with the last text, when the edits pause', async () => {
    const gap = CACHE_WRITE_QUIET_MS / 2;
    for (const text of ['a', 'ab', 'abc']) {
      typeText(text);
      await vi.advanceTimersByTimeAsync(gap);
    }
    expect(writes).toEqual([]);
    // The last edit was half the pause ago.
    await vi.advanceTimersByTimeAsync(CACHE_WRITE_QUIET_MS - gap - 1);
    expect(writes).toEqual([]);
    await vi.advanceTimersByTimeAsync(1);
    expect(writes).toEqual(['abc']);
    await vi.advanceTimersByTimeAsync(10 * CACHE_WRITE_DELAY_MS);
    expect(writes).toEqual(['abc']);
  });

  it('never lets the stored text fall more than the delay behind while typing goes on', async () => {
    const step = CACHE_WRITE_DELAY_MS / 5;
    const typedAt: { text: string; at: number }[] = [];
    let text = '';
    for (let t = 0; t <= 20 * step; t += step) {
      text += 'x';
      typeText(text);
      typedAt.push({ text, at: t });
      await vi.advanceTimersByTimeAsync(step);
      const now = t + step;
      const due = typedAt.filter((e) => e.at <= now - CACHE_WRITE_DELAY_MS).at(-1);
      if (due) expect((writes.at(-1) ?? '').length).toBeGreaterThanOrEqual(due.text.length);
    }
    // One write per delay, not one per keystroke.
    expect(writes.length).toBeLessThanOrEqual(Math.ceil(typedAt.length / 5) + 1);
  });

  it.each([
    ['a new tab', () => void newTab(), 'before|typed|'],
    ['a switch of tabs', () => switchTab(1), 'before|typed'],
  ])('writes a pending edit with %s once, when the changes pause', async (_, act, stored) => {
    typeText('before');
    newTab();
    await vi.advanceTimersByTimeAsync(CACHE_WRITE_DELAY_MS);
    writes = [];
    typeText('typed');
    await vi.advanceTimersByTimeAsync(CACHE_WRITE_QUIET_MS / 2);
    act();
    expect(writes).toEqual([]);
    await vi.advanceTimersByTimeAsync(CACHE_WRITE_QUIET_MS);
    expect(writes).toEqual([stored]);
    await vi.advanceTimersByTimeAsync(10 * CACHE_WRITE_DELAY_MS);
    expect(writes).toEqual([stored]);
  });

  it.each([
    ['the window closing', () => window.__velumenBeforeClose?.(), 'before|typed'],
    ['the page being hidden', () => {
      Object.defineProperty(document, 'visibilityState', { value: 'hidden', configurable: true });
      document.dispatchEvent(new Event('visibilitychange'));
      delete (document as { visibilityState?: unknown }).visibilityState;
    }, 'before|typed'],
    ['the page being left', () => window.dispatchEvent(new Event('pagehide')), 'before|typed'],
  ])('writes a pending edit at once on %s, and not again later', async (_, act, stored) => {
    typeText('before');
    newTab();
    writes = [];
    typeText('typed');
    act();
    expect(writes).toEqual([stored]);
    await vi.advanceTimersByTimeAsync(10 * CACHE_WRITE_DELAY_MS);
    expect(writes).toEqual([stored]);
  });

  it('escapes a long new text in short tasks first, and writes the text as it is by then', async () => {
    const long = Array.from({ length: 4000 }, (_, i) => `第 ${i} 行 "quoted" \\ line`).join('\n');
    typeText(long);
    // Each look at the clock takes a millisecond: a slice escapes a few of the text's leaves.
    let clock = 0;
    vi.spyOn(performance, 'now').mockImplementation(() => clock++);
    await vi.advanceTimersByTimeAsync(CACHE_WRITE_QUIET_MS);
    expect(writes).toEqual([]);
    typeText(`${long}!`);
    for (let tasks = 0; tasks < 200 && writes.length === 0; tasks++) await vi.advanceTimersByTimeAsync(10);
    expect(writes).toEqual([`${long}!`]);
    expect(clock).toBeGreaterThan(CACHE_ESCAPE_SLICE_MS * 4);
  });

  it('writes nothing when the window closes with nothing pending, so an unreadable cache stays', async () => {
    unloadFilesPage();
    fx = loadFilesPage(false);
    localStorage.setItem(CACHE_KEY, '{"tabs": [');
    writes = [];
    watchCacheWrites();
    startFrontEnd(testSteps);
    window.__velumenBeforeClose?.();
    window.dispatchEvent(new Event('pagehide'));
    expect(writes).toEqual([]);
    expect(localStorage.getItem(CACHE_KEY)).toBe('{"tabs": [');
  });

});

describe('the recent list', () => {
  beforeEach(() => {
    fx = loadFilesPage();
  });

  const paths = () => readRecentList().map((e) => e.path);

  it('keeps the newest first, unique by exact path, at most 10', () => {
    for (let n = 1; n <= 11; n++) {
      fx.clock.advance(1);
      addToRecentList(`/f/${n}.md`);
    }
    expect(paths()).toEqual([11, 10, 9, 8, 7, 6, 5, 4, 3, 2].map((n) => `/f/${n}.md`));
    addToRecentList('/f/5.md');
    addToRecentList('/F/5.md');
    expect(paths().slice(0, 4)).toEqual(['/F/5.md', '/f/5.md', '/f/11.md', '/f/10.md']);
    expect(paths()).toHaveLength(10);
    expect(readRecentList()[1]).toEqual({ path: '/f/5.md', title: '5.md', at: fx.clock.time });
  });

  it.each([
    ['malformed JSON', '[{'],
    ['an object', '{"path": "/a.md"}'],
    ['a text', '"/a.md"'],
  ])('reads %s as an empty list and replaces it on the next add', (_, stored) => {
    localStorage.setItem(RECENT_KEY, stored);
    expect(readRecentList()).toEqual([]);
    addToRecentList('/b.md');
    expect(paths()).toEqual(['/b.md']);
  });

  it('leaves out entries that have no text path', () => {
    localStorage.setItem(RECENT_KEY, JSON.stringify([null, 3, { title: 'x' }, { path: '/ok.md', title: 'ok.md', at: 1 }]));
    expect(paths()).toEqual(['/ok.md']);
  });

  it('shows "暂无最近文件" when there is nothing to offer', () => {
    fx.page.btnRecent.click();
    expect(fx.page.recentModal.classList.contains('hidden')).toBe(false);
    expect(fx.page.recentList.innerHTML).toBe('<li class="side-empty">暂无最近文件</li>');
    fx.page.recentClose.click();
    expect(fx.page.recentModal.classList.contains('hidden')).toBe(true);
  });

  it('lists titles over their folders with their paths as tooltips, and a click reopens the file', async () => {
    addToRecentList('/docs/old.md');
    addToRecentList('/home/用户/笔记/README.md');
    addToRecentList('/docs/new.md');
    fx.files.handlers.open_by_path = (args) => ({ content: `text of ${args.path}`, encoding: 'UTF-8' });
    fx.files.handlers.file_stat = () => ({ exists: true, mtime_ms: 5, len: 9 });
    fx.page.btnRecent.click();
    await settle();
    const items = [...fx.page.recentList.querySelectorAll('li.recent-item')] as HTMLElement[];
    const shown = (li: HTMLElement) => [...li.children].map((span) => `${span.className}:${span.textContent}`);
    expect(items.map((li) => [...shown(li), li.title])).toEqual([
      ['recent-name:new.md', 'recent-folder:/docs', '/docs/new.md'],
      ['recent-name:README.md', 'recent-folder:~/笔记', '/home/用户/笔记/README.md'],
      ['recent-name:old.md', 'recent-folder:/docs', '/docs/old.md'],
    ]);
    items.splice(1, 1);
    items[1].click();
    expect(fx.page.recentModal.classList.contains('hidden')).toBe(true);
    await settle();
    expect(strip(fx)).toEqual(['*old.md']);
    expect(sourceValue()).toBe('text of /docs/old.md');
    expect(paths()).toEqual(['/docs/old.md', '/docs/new.md', '/home/用户/笔记/README.md']);
  });

  it('keeps an entry whose file is gone and reports the failure', async () => {
    addToRecentList('/gone.md');
    fx.files.handlers.open_by_path = () => {
      throw new Error('No such file or directory (os error 2)');
    };
    fx.page.btnRecent.click();
    await settle();
    (fx.page.recentList.querySelector('li.recent-item') as HTMLElement).click();
    await settle();
    expect(fx.page.status.textContent).toBe('打开失败：No such file or directory (os error 2)');
    expect(paths()).toEqual(['/gone.md']);
    expect(strip(fx)).toEqual(['*未命名.md']);
  });

  it.each([
    ['/home/u/a.md', '/home/u', '~'],
    ['/home/u/笔记/a.md', '/home/u/', '~/笔记'],
    ['/home/user2/a.md', '/home/u', '/home/user2'],
    ['/a.md', '/home/u', '/'],
    ['/srv/a.md', '/', '/srv'],
    ['/home/u/a.md', null, '/home/u'],
    ['a.md', '/home/u', ''],
  ])('shows the folder of %s under the home %j as %j', (file, home, shown) => {
    expect(shownFolderOf(file, home)).toBe(shown);
  });

  it('shows the list as it was when the dialog opened', async () => {
    addToRecentList('/a.md');
    fx.page.btnRecent.click();
    addToRecentList('/b.md');
    await settle();
    expect(fx.page.recentList.querySelectorAll('li.recent-item')).toHaveLength(1);
  });
});
