import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { CACHE_WRITE_DELAY_MS } from '../../../ui/workspace/cache-writer';
import { takeSnapshot, undo } from '../../../ui/source/history';
import { activeDocument, documentList } from '../../../ui/workspace/document-list';
import { openByPath, openWithDialog, save, saveAs } from '../../../ui/workspace/open-save';
import { readRecentList } from '../../../ui/workspace/recent-list';
import { newTab, switchTab } from '../../../ui/workspace/tabs';
import { closeTab } from '../../../ui/workspace/close-tab';
import { fireSourceInput } from '../../../ui/source/text';
import { loadFilesPage, settle, strip, typeText, unloadFilesPage, type FilesFixture } from '../support/files';
import { cacheRecords, sourceValue } from '../support/page';

let fx: FilesFixture;

beforeEach(() => {
  fx = loadFilesPage();
  fx.files.handlers.file_stat = () => ({ exists: true, mtime_ms: 100, len: 3 });
});
afterEach(unloadFilesPage);

const recentPaths = () => readRecentList().map((e) => e.path);
/** The tabs of the cache as last written to the host's file. */
const cachedTabs = () => (JSON.parse(cacheRecords(fx.files.cacheFile)!) as { tabs: unknown[] }).tabs;

/** Opens through the dialog with the host answering the given record. */
async function openAnswering(path: string, content: string, encoding = 'UTF-8'): Promise<void> {
  fx.files.handlers.open_file = () => ({ path, content, encoding });
  await openWithDialog();
  await settle();
}

describe('opening through the dialog', () => {
  it.each([
    ['UTF-8', '已打开 /t/a.md'],
    ['UTF-8 BOM', '已打开（按 UTF-8 BOM 解码，保存为 UTF-8）：/t/a.md'],
    ['UTF-16 LE', '已打开（按 UTF-16 LE 解码，保存为 UTF-8）：/t/a.md'],
    ['UTF-16 BE', '已打开（按 UTF-16 BE 解码，保存为 UTF-8）：/t/a.md'],
    ['GB18030', '已打开（按 GB18030 解码，保存为 UTF-8）：/t/a.md'],
    ['', '已打开 /t/a.md'],
  ])('names the decoding %j only when it was not plain UTF-8', async (encoding, message) => {
    await openAnswering('/t/a.md', '# 标题', encoding);
    expect(fx.page.status.textContent).toBe(message);
  });

  it('takes over a single untouched untitled tab, clears the history, caches, lists and stamps', async () => {
    typeText('x');
    takeSnapshot();
    typeText('');
    activeDocument().dirty = false;
    await openAnswering('/t/a.md', 'alpha');
    expect(strip(fx)).toEqual(['*a.md']);
    expect(documentList()).toHaveLength(1);
    expect([sourceValue(), fx.page.filename.textContent]).toEqual(['alpha', 'a.md']);
    undo();
    expect(sourceValue()).toBe('alpha');
    // The cache is written within the delay after the frame that shows the file.
    await new Promise((resolve) => setTimeout(resolve, CACHE_WRITE_DELAY_MS));
    expect(cachedTabs()).toEqual([{ path: '/t/a.md', content: 'alpha', dirty: false }]);
    expect(recentPaths()).toEqual(['/t/a.md']);
    expect(activeDocument().lastStat).toEqual({ mtime_ms: 100, len: 3 });
  });

  it.each([
    ['holds text', () => typeText('draft')],
    [
      'is dirty though empty',
      () => {
        typeText('x');
        typeText('');
      },
    ],
  ])('adds a tab beside an untitled tab that %s', async (_, prepare) => {
    prepare();
    await openAnswering('/t/a.md', 'alpha');
    expect(strip(fx)).toEqual(['未命名.md●', '*a.md']);
  });

  // Two spellings of one file, as the host resolves them.
  const sameFile = (args: Record<string, unknown>) => (args.path === '/t/./link.md' ? '/t/a.md' : args.path);

  it.each([
    ['the dialog', () => openAnswering('/t/a.md', 'stale')],
    ['the dialog, another spelling', () => openAnswering('/t/./link.md', 'stale')],
    ['a path', () => openByPath('/t/a.md')],
    ['a path, another spelling', () => openByPath('/t/./link.md')],
  ])('shows the tab that has a file already open when it is opened again through %s', async (_, openAgain) => {
    fx.files.handlers.resolve_path = sameFile;
    fx.files.handlers.open_by_path = () => ({ content: 'stale', encoding: 'UTF-8' });
    await openAnswering('/t/a.md', 'alpha');
    typeText('alpha, edited');
    newTab();
    await openAgain();
    await settle();
    expect(strip(fx)).toEqual(['*a.md●', '未命名.md']);
    expect(sourceValue()).toBe('alpha, edited');
    expect(fx.page.status.textContent).toBe('「a.md」已在标签页中打开');
    // Nothing is read for a file that is open already, whichever spelling names it.
    expect(fx.files.log.filter((l) => l.startsWith('open_by_path'))).toEqual([]);
  });

  it('refuses a sixth document after the read, even with an empty untitled tab among five', async () => {
    for (let n = 1; n < 5; n++) newTab();
    const before = strip(fx);
    fx.page.status.textContent = 'earlier';
    await openAnswering('/t/six.md', 'six');
    expect(fx.page.status.textContent).toBe('最多只能同时开启 5 个文档');
    expect(strip(fx)).toEqual(before);
    expect(recentPaths()).toEqual([]);
    expect(fx.files.log).toEqual(['open_file', 'resolve_path /t/six.md']);
  });

  it.each([
    ['all null', { path: null, content: null, encoding: null }],
    ['an empty path', { path: '', content: 'x', encoding: 'UTF-8' }],
    ['no content', { path: '/t/a.md', content: null, encoding: 'UTF-8' }],
  ])('treats an answer with %s as a cancel: nothing changes, no message', async (_, answer) => {
    typeText('mine');
    fx.page.status.textContent = 'earlier';
    fx.files.handlers.open_file = () => answer;
    await openWithDialog();
    expect(strip(fx)).toEqual(['*未命名.md●']);
    expect(fx.page.status.textContent).toBe('earlier');
  });

  it('reports a failed read with the host text and changes nothing', async () => {
    fx.files.handlers.open_file = () => {
      throw new Error('Permission denied (os error 13)');
    };
    await openWithDialog();
    expect(fx.page.status.textContent).toBe('打开失败：Permission denied (os error 13)');
    expect(strip(fx)).toEqual(['*未命名.md']);
  });

  it('opens by path with the path it was given and the decoding it was told', async () => {
    fx.files.handlers.open_by_path = () => ({ content: '中文', encoding: 'GB18030' });
    await openByPath('D:\\笔记\\b.md');
    await settle();
    expect(strip(fx)).toEqual(['*b.md']);
    expect(fx.page.status.textContent).toBe('已打开（按 GB18030 解码，保存为 UTF-8）：D:\\笔记\\b.md');
  });
});

describe('saving', () => {
  it('asks for a path for an untitled document and takes the answer as its file', async () => {
    typeText('hello');
    const saving = save(false);
    const call = fx.files.next('save_file');
    // The dialog proposes the tab's own title; an untitled document names no folder.
    expect(call.args).toEqual({ path: null, content: 'hello', name: '未命名.md', near: null });
    await call.answer('/t/new.md');
    await saving;
    expect(strip(fx)).toEqual(['*new.md']);
    expect(fx.page.filename.textContent).toBe('new.md');
    expect(fx.page.status.textContent).toBe('已保存 /t/new.md');
    expect(cachedTabs()).toEqual([{ path: '/t/new.md', content: 'hello', dirty: false }]);
    expect(recentPaths()).toEqual(['/t/new.md']);
    expect(activeDocument().lastStat).toEqual({ mtime_ms: 100, len: 3 });
  });

  it('leaves an untitled document dirty and the status as it was when the dialog is cancelled', async () => {
    typeText('hello');
    fx.page.status.textContent = 'earlier';
    fx.files.handlers.save_file = () => null;
    await save(false);
    expect(strip(fx)).toEqual(['*未命名.md●']);
    expect(fx.page.status.textContent).toBe('earlier');
    expect(recentPaths()).toEqual([]);
  });

  it('saves a document with a file to its path, and save as asks and moves it', async () => {
    await openAnswering('/t/a.md', 'alpha');
    typeText('alpha 2');
    fx.files.handlers.save_file = (args) => args.path ?? '/t/b.md';
    await save(false);
    expect(fx.files.log.filter((l) => l.startsWith('save_file'))).toEqual(['save_file /t/a.md']);
    typeText('alpha 3');
    await saveAs();
    expect(fx.files.log.filter((l) => l.startsWith('save_file'))).toEqual(['save_file /t/a.md', 'save_file']);
    expect(strip(fx)).toEqual(['*b.md']);
    expect(recentPaths()).toEqual(['/t/b.md', '/t/a.md']);
  });

  it.each([
    ['a read-only file', 'Permission denied (os error 13)'],
    ['a removed folder', 'No such file or directory (os error 2)'],
    ['a disk that takes nothing', 'failed to write whole buffer'],
  ])('reports %s and keeps the document dirty with its path', async (_, text) => {
    await openAnswering('/t/a.md', 'alpha');
    typeText('changed');
    fx.files.handlers.save_file = () => {
      throw new Error(text);
    };
    await save(false);
    expect(fx.page.status.textContent).toBe(`保存失败：${text}`);
    expect(strip(fx)).toEqual(['*a.md●']);
    expect(activeDocument().path).toBe('/t/a.md');
  });

  it('keeps an edit typed while the save is in flight unsaved', async () => {
    await openAnswering('/t/a.md', 'alpha');
    typeText('alpha 2');
    const saving = save(false);
    typeText('alpha 23');
    await fx.files.next('save_file').answer('/t/a.md');
    await saving;
    expect(fx.page.status.textContent).toBe('已保存 /t/a.md');
    expect(strip(fx)).toEqual(['*a.md●']);
    expect(cachedTabs()).toEqual([{ path: '/t/a.md', content: 'alpha 23', dirty: true }]);
    fireSourceInput();
    expect(fx.page.status.textContent).toBe('行 1 · 2 字 · 8 字符 · 未保存');
  });

  it('turns clean when an edit in flight was undone back to the written text', async () => {
    await openAnswering('/t/a.md', 'alpha');
    typeText('alpha 2');
    const saving = save(false);
    typeText('alpha 2!');
    typeText('alpha 2');
    await fx.files.next('save_file').answer('/t/a.md');
    await saving;
    expect(strip(fx)).toEqual(['*a.md']);
  });

  it('gives the saved document its title even when another tab became active meanwhile', async () => {
    typeText('one');
    const saving = save(false);
    newTab();
    typeText('two');
    await fx.files.next('save_file').answer('/t/one.md');
    await saving;
    expect(strip(fx)).toEqual(['one.md', '*未命名.md●']);
    // The label names the active document, which is still untitled.
    expect(fx.page.filename.textContent).toBe('未命名.md');
    expect(sourceValue()).toBe('two');
    switchTab(1);
    expect(fx.page.filename.textContent).toBe('one.md');
  });
});

describe('closing a tab with unsaved text', () => {
  /** Two files open, the second active and both edited; the close question is open for `which`. */
  async function closing(which: 0 | 1): Promise<{ closed: Promise<void> }> {
    await openAnswering('/t/a.md', 'alpha');
    typeText('alpha 2');
    await openAnswering('/t/b.md', 'beta');
    typeText('beta 2');
    const closed = closeTab(documentList()[which].id);
    await Promise.resolve();
    expect(fx.page.closeModal.classList.contains('hidden')).toBe(false);
    return { closed };
  }

  const written: Array<Record<string, unknown>> = [];
  beforeEach(() => {
    written.length = 0;
  });

  it.each([
    // answer, what the host does with the save, the tabs left
    ['save', (args: Record<string, unknown>) => args.path, ['*a.md●']],
    ['save', () => null, ['a.md●', '*b.md●']],
    ['save', () => { throw new Error('Permission denied (os error 13)'); }, ['a.md●', '*b.md●']],
    ['discard', () => 'never', ['*a.md●']],
    ['cancel', () => 'never', ['a.md●', '*b.md●']],
  ] as const)('%s, the host answering as given, leaves %j', async (choice, host, tabs) => {
    fx.files.handlers.save_file = (args) => {
      // Autosave writes without proposing a name; only the close question's save counts here.
      if ('name' in args) written.push(args);
      return host(args);
    };
    const { closed } = await closing(1);
    ({ save: fx.page.closeSave, discard: fx.page.closeDiscard, cancel: fx.page.closeCancel })[choice].click();
    await closed;
    await settle();
    expect(fx.page.closeModal.classList.contains('hidden')).toBe(true);
    expect(strip(fx)).toEqual(tabs);
    expect(written.map((args) => args.content)).toEqual(choice === 'save' ? ['beta 2'] : []);
  });

  it('saves the closing background tab, not the one in view', async () => {
    fx.files.handlers.save_file = (args) => {
      written.push(args);
      return args.path;
    };
    const { closed } = await closing(0);
    fx.page.closeSave.click();
    await closed;
    expect(written).toEqual([{ path: '/t/a.md', content: 'alpha 2', name: 'a.md', near: '/t/a.md' }]);
    expect(strip(fx)).toEqual(['*b.md●']);
    expect(sourceValue()).toBe('beta 2');
  });
});
