// Opening and saving real files through the native choosers, autosave, failed saves and the
// recent dialog, on the real program.
import { execFileSync } from 'node:child_process';
import { existsSync, mkdirSync, readFileSync, readdirSync, rmSync, statSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { Key } from 'selenium-webdriver';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { launch, newProfile, NO_SUCH_FILE, type App, type Profile } from './app';
import {
  cancelChooser,
  chooseInChooser,
  click,
  openChooser,
  openThroughChooser,
  pageState,
  typeInSource,
  waitForState,
} from './files';

const sleep = (ms: number) => new Promise((r) => setTimeout(r, ms));

// "# 你好\n中文" in GB18030 (two-byte codes), and a UTF-16 LE text with its byte-order mark.
const GB_BYTES = Buffer.from([0x23, 0x20, 0xc4, 0xe3, 0xba, 0xc3, 0x0a, 0xd6, 0xd0, 0xce, 0xc4]);
const UTF16_TEXT = 'UTF-16 文本\n第二行';
const UTF16_BYTES = Buffer.concat([Buffer.from([0xff, 0xfe]), Buffer.from(UTF16_TEXT, 'utf16le')]);

function setUp(): { profile: Profile; folder: string } {
  const profile = newProfile();
  const folder = path.join(profile.home, 'docs');
  mkdirSync(folder);
  return { profile, folder };
}

describe('opening through the native chooser', () => {
  let profile: Profile;
  let folder: string;
  let app: App;

  beforeAll(async () => {
    ({ profile, folder } = setUp());
    writeFileSync(path.join(folder, 'plain.md'), '# 标题\n正文 text\n');
    writeFileSync(path.join(folder, 'gb.md'), GB_BYTES);
    writeFileSync(path.join(folder, 'utf16.md'), UTF16_BYTES);
    app = await launch(profile);
  });
  afterAll(async () => {
    await app?.quit();
    profile?.dispose();
  });

  it.each([
    ['plain.md', '# 标题\n正文 text\n', '已打开 ', ['*plain.md']],
    ['gb.md', '# 你好\n中文', '已打开（按 GB18030 解码，保存为 UTF-8）：', ['plain.md', '*gb.md']],
    ['utf16.md', UTF16_TEXT, '已打开（按 UTF-16 LE 解码，保存为 UTF-8）：', ['plain.md', 'gb.md', '*utf16.md']],
  ])('opens %s with its text, title and message', async (name, text, prefix, tabs) => {
    const file = path.join(folder, name);
    await openThroughChooser(app, file);
    const state = await waitForState(app.driver, (s) => s.status.startsWith('已打开'));
    expect(state).toMatchObject({ tabs, source: text, filename: name, status: prefix + file });
  });

  it('changes nothing when the chooser is cancelled', async () => {
    const before = await pageState(app.driver);
    await cancelChooser(app, await openChooser(app, 'btn-open'));
    await sleep(500);
    expect(await pageState(app.driver)).toEqual(before);
  });
});

describe('saving', () => {
  let profile: Profile;
  let folder: string;
  let app: App;

  beforeAll(async () => {
    ({ profile, folder } = setUp());
    writeFileSync(path.join(folder, 'utf16.md'), UTF16_BYTES);
    app = await launch(profile);
  });
  afterAll(async () => {
    await app?.quit();
    profile?.dispose();
  });

  it('saves as a new path in UTF-8, then autosaves about 1.5 s after the last keystroke', async () => {
    await openThroughChooser(app, path.join(folder, 'utf16.md'));
    await waitForState(app.driver, (s) => s.status.startsWith('已打开'));
    const target = path.join(folder, 'saved.md');
    const chooser = await openChooser(app, 'btn-save-as');
    await chooseInChooser(app, chooser, target, false);
    const saved = await waitForState(app.driver, (s) => s.status.startsWith('已保存'));
    expect(saved).toMatchObject({ status: `已保存 ${target}`, tabs: ['*saved.md'], filename: 'saved.md' });
    expect(readFileSync(target)).toEqual(Buffer.from(UTF16_TEXT, 'utf8'));
    expect(readFileSync(path.join(folder, 'utf16.md'))).toEqual(UTF16_BYTES);

    const before = statSync(target).mtimeMs;
    await typeInSource(app.driver, Key.ENTER + '第三行');
    await sleep(700);
    await typeInSource(app.driver, ' end');
    const lastKey = Date.now();
    expect((await pageState(app.driver)).tabs).toEqual(['*saved.md●']);
    while (statSync(target).mtimeMs === before && Date.now() - lastKey < 6000) await sleep(20);
    const delay = Date.now() - lastKey;
    console.log(`autosave wrote the file ${delay} ms after the last keystroke`);
    expect(delay).toBeGreaterThan(1200);
    expect(delay).toBeLessThan(4000);
    await sleep(200);
    expect(readFileSync(target, 'utf8')).toBe(`${UTF16_TEXT}\n第三行 end`);
    const state = await waitForState(app.driver, (s) => s.status.startsWith('已自动保存'));
    expect(state).toMatchObject({ status: `已自动保存 ${target}`, tabs: ['*saved.md'] });
  });

  it('keeps the untitled document dirty when the save chooser is cancelled', async () => {
    await click(app.driver, 'btn-new-tab');
    await typeInSource(app.driver, 'draft');
    const before = await pageState(app.driver);
    await cancelChooser(app, await openChooser(app, 'btn-save'));
    await sleep(500);
    expect(await pageState(app.driver)).toEqual(before);
    expect(before.tabs.at(-1)).toBe('*未命名.md●');
  });

  // Root writes through permission bits, so for root the read-only file is an immutable one.
  const readOnly =
    process.getuid?.() === 0
      ? { make: (f: string) => execFileSync('chattr', ['+i', f]), undo: (f: string) => execFileSync('chattr', ['-i', f]) }
      : { make: (f: string) => execFileSync('chmod', ['0444', f]), undo: (f: string) => execFileSync('chmod', ['0644', f]) };

  it('reports a read-only file, keeps the document dirty and the file as it was', async () => {
    const file = path.join(folder, 'locked.md');
    writeFileSync(file, 'locked text');
    await openThroughChooser(app, file);
    await waitForState(app.driver, (s) => s.status.startsWith('已打开'));
    readOnly.make(file);
    try {
      const listing = readdirSync(folder);
      await typeInSource(app.driver, ' more');
      await click(app.driver, 'btn-save');
      const state = await waitForState(app.driver, (s) => s.status.startsWith('保存失败：'));
      expect(state.status).toMatch(/^保存失败：.+ \(os error \d+\)$/);
      expect(state.tabs.at(-1)).toBe('*locked.md●');
      // The autosave that follows fails the same way, without a dialog.
      const later = await waitForState(app.driver, (s) => s.status.startsWith('自动保存失败：'), 5000);
      expect(later.status).toBe(state.status.replace('保存失败：', '自动保存失败：'));
      expect(readFileSync(file, 'utf8')).toBe('locked text');
      expect(readdirSync(folder)).toEqual(listing);
    } finally {
      readOnly.undo(file);
    }
  });

  it('reports a removed folder, keeps the document dirty and creates nothing', async () => {
    const sub = path.join(folder, 'sub');
    mkdirSync(sub);
    const file = path.join(sub, 'gone.md');
    writeFileSync(file, 'gone text');
    await openThroughChooser(app, file);
    await waitForState(app.driver, (s) => s.status.startsWith('已打开'));
    rmSync(sub, { recursive: true });
    await typeInSource(app.driver, '!');
    await click(app.driver, 'btn-save');
    const state = await waitForState(app.driver, (s) => s.status.startsWith('保存失败：'));
    expect(state.status).toMatch(new RegExp(`^保存失败：${NO_SUCH_FILE}$`));
    expect(state.tabs.at(-1)).toBe('*gone.md●');
    expect(existsSync(sub)).toBe(false);
  });
});

describe('the recent dialog', () => {
  let profile: Profile;
  let folder: string;
  let app: App;

  beforeAll(async () => {
    ({ profile, folder } = setUp());
    for (const name of ['a.md', 'b.md', 'c.md']) writeFileSync(path.join(folder, name), `text of ${name}`);
    app = await launch(profile);
  });
  afterAll(async () => {
    await app?.quit();
    profile?.dispose();
  });

  const entries = () =>
    app.driver.executeScript<string[][]>(
      `return [...document.querySelectorAll('#recent-list li')].map((li) =>
        [li.className, li.querySelector('.recent-name')?.textContent ?? li.textContent, li.title])`,
    );

  it('says there is nothing yet, then lists the files newest first and reopens one', async () => {
    await click(app.driver, 'btn-recent');
    expect(await entries()).toEqual([['side-empty', '暂无最近文件', '']]);
    await click(app.driver, 'recent-close');
    for (const name of ['a.md', 'b.md', 'c.md']) {
      await openThroughChooser(app, path.join(folder, name));
      await waitForState(app.driver, (s) => s.status.endsWith(name));
    }
    await click(app.driver, 'btn-recent');
    expect(await entries()).toEqual(
      ['c.md', 'b.md', 'a.md'].map((name) => ['recent-item', name, path.join(folder, name)]),
    );
    // The folder stands under each name, shortened from the home folder.
    expect(await app.driver.executeScript(`return [...document.querySelectorAll('#recent-list .recent-folder')].map((f) => f.textContent)`))
      .toEqual(['~/docs', '~/docs', '~/docs']);
    // A file open already is shown in its tab, not opened in a second one.
    await app.driver.executeScript(`document.querySelectorAll('#recent-list li')[2].click()`);
    const state = await waitForState(app.driver, (s) => s.tabs[0] === '*a.md');
    expect(state).toMatchObject({ tabs: ['*a.md', 'b.md', 'c.md'], source: 'text of a.md', status: '「a.md」已在标签页中打开' });
    expect(await app.driver.executeScript(`return document.getElementById('recent-modal').classList.contains('hidden')`)).toBe(true);
    await click(app.driver, 'btn-recent');
    expect((await entries()).map((e) => e[1])).toEqual(['a.md', 'c.md', 'b.md']);
  });

  it('reports a file that is gone and keeps it listed', async () => {
    // Closed first: a file still open in a tab is shown there instead.
    await app.driver.executeScript(`document.querySelectorAll('#tabs .tab-close')[1].click()`);
    await waitForState(app.driver, (s) => s.tabs.length === 2);
    rmSync(path.join(folder, 'b.md'));
    await app.driver.executeScript(`document.querySelectorAll('#recent-list li')[2].click()`);
    const state = await waitForState(app.driver, (s) => s.status.startsWith('打开失败：'));
    expect(state.status).toMatch(new RegExp(`^打开失败：${NO_SUCH_FILE}$`));
    expect(state.tabs).toHaveLength(2);
    await click(app.driver, 'btn-recent');
    expect((await entries()).map((e) => e[1])).toEqual(['a.md', 'c.md', 'b.md']);
  });
});
