// The user's text and the files on disk are never damaged or overwritten unasked, on the real
// program under the Chinese locale: files that cannot be written back as they were read, files
// another program changed, one file reached by several routes, and Enter in the find box.
import { readFileSync, symlinkSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { By, Key } from 'selenium-webdriver';
import { beforeAll, describe, expect, it } from 'vitest';
import { launch, newProfile, startAgain, withApp, type App } from '../e2e/app';
import { click, openThroughChooser, pageState, typeInSource, waitForState, type PageState } from '../e2e/files';
import { js, setSource } from '../e2e/page';

const CHINESE = { LANG: 'zh_CN.UTF-8', LC_ALL: 'zh_CN.UTF-8', GTK_IM_MODULE: 'gtk-im-context-simple' };
const sleep = (ms: number) => new Promise((r) => setTimeout(r, ms));
/** Longer than an autosave's countdown and a poll's tick together. */
const AUTOSAVE_AND_POLL_MS = 4000;

const activeTitle = (state: PageState) => state.tabs.find((t) => t.startsWith('*'))?.slice(1).replace('●', '');

async function showTab(app: App, title: string): Promise<void> {
  await (await app.driver.findElement(By.xpath(`//*[@id="tabs"]//*[contains(@class,"tab-title")][text()="${title}"]`))).click();
  await waitForState(app.driver, (s) => activeTitle(s) === title);
}

describe('files whose text cannot be written back as it was read', () => {
  const app = withApp(CHINESE);

  it.each([
    ['latin1.md', Buffer.from('Caf\xe9 r\xe9sum\xe9 na\xefve\n', 'latin1'), /^已打开（按 GB18030 解码，有 \d+ 处无法识别的字节；为保护原文件，不会自动保存）：/],
    ['utf16be-no-mark.md', Buffer.from('\0#\0 \0T\0i\0t\0l\0e\0\n', 'latin1'), /^已打开（按 UTF-8 解码，有 8 个空字符（NUL）；为保护原文件，不会自动保存）：/],
  ])('%s opens protected, and a key typed into it is never autosaved over the file', async (name, bytes, opened) => {
    const file = path.join(app.profile.home, name);
    writeFileSync(file, bytes);
    await startAgain(app, [file]);
    const state = await waitForState(app.driver, (s) => opened.test(s.status));
    expect(state.status).toMatch(opened);
    await typeInSource(app.driver, 'x');
    const after = await waitForState(app.driver, (s) => s.status.includes('未自动保存'), AUTOSAVE_AND_POLL_MS);
    expect(after.status).toContain('为保护原文件未自动保存；按 Ctrl+S 可确认保存');
    expect(readFileSync(file)).toEqual(bytes);
  });
});

describe('a file another program changed', () => {
  it('while its tab was in the background: showing the tab asks, and typing never reaches the file', async () => {
    const profile = newProfile();
    const [a, b] = ['a.md', 'b.md'].map((name) => path.join(profile.home, name));
    writeFileSync(a, '甲的文字');
    writeFileSync(b, '乙的文字');
    const app = await launch(profile, CHINESE, 20_000, undefined, { args: [a, b] });
    try {
      await waitForState(app.driver, (s) => s.tabs.length === 2 && activeTitle(s) === 'b.md');
      writeFileSync(a, '另一个程序写的');
      await sleep(2500);
      await showTab(app, 'a.md');
      const state = await waitForState(app.driver, (s) => s.conflictShown);
      expect(state).toMatchObject({ conflictShown: true, readOnly: true, status: '检测到文件在外部被修改，请选择以哪边为准' });
      await typeInSource(app.driver, 'x');
      await sleep(AUTOSAVE_AND_POLL_MS);
      expect(readFileSync(a, 'utf8')).toBe('另一个程序写的');
    } finally {
      await app.quit();
      profile.dispose();
    }
  });

  it('while the editor was closed: the restored unsaved text asks instead of being written over it', async () => {
    const profile = newProfile();
    const file = path.join(profile.home, 'notes.md');
    writeFileSync(file, '原文');
    let app = await launch(profile, CHINESE, 20_000, undefined, { args: [file] });
    try {
      await waitForState(app.driver, (s) => s.status.startsWith('已打开'));
      // Closed before the autosave's countdown ends: the text is unsaved, and only in the cache.
      await typeInSource(app.driver, '，未保存');
      await sleep(600);
      await app.quit();
      writeFileSync(file, '关闭期间另一个程序写的');
      app = await launch(profile, CHINESE);
      const state = await waitForState(app.driver, (s) => s.conflictShown, AUTOSAVE_AND_POLL_MS);
      expect(state).toMatchObject({ conflictShown: true, source: '原文，未保存' });
      await sleep(AUTOSAVE_AND_POLL_MS);
      expect(readFileSync(file, 'utf8')).toBe('关闭期间另一个程序写的');
    } finally {
      await app.quit();
      profile.dispose();
    }
  });
});

describe('one file reached by every route', () => {
  const app = withApp(CHINESE);
  let file: string;
  let other: string;

  beforeAll(async () => {
    file = path.join(app.profile.home, '笔记.md');
    other = path.join(app.profile.home, 'index.md');
    writeFileSync(file, '第一版');
    writeFileSync(other, '[笔记](笔记.md)\n');
    symlinkSync(file, path.join(app.profile.home, 'link.md'));
    await startAgain(app, [file, other]);
    await waitForState(app.driver, (s) => s.tabs.length === 2);
    await showTab(app, '笔记.md');
    await typeInSource(app.driver, '，改过');
    await waitForState(app.driver, (s) => s.status.startsWith('已自动保存'), AUTOSAVE_AND_POLL_MS);
  });

  it.each([
    ['a second start', () => startAgain(app, [file])],
    ['a second start through a symbolic link and ..', () => startAgain(app, [path.join(app.profile.home, 'x', '..', 'link.md')])],
    ['the open dialog', () => openThroughChooser(app, file)],
    [
      'the recent list',
      async () => {
        await click(app.driver, 'btn-recent');
        await (await app.driver.findElement(By.css(`#recent-list li[title="${file}"]`))).click();
      },
    ],
    ['a link in the preview', async () => (await app.driver.findElement(By.linkText('笔记'))).click()],
  ])('%s shows the tab it is open in, with the edit kept', async (_, route) => {
    await showTab(app, 'index.md');
    await route();
    const state = await waitForState(app.driver, (s) => activeTitle(s) === '笔记.md');
    expect(state).toMatchObject({ tabs: ['*笔记.md', 'index.md'], source: '第一版，改过', status: '「笔记.md」已在标签页中打开' });
    await sleep(2000);
    expect(readFileSync(file, 'utf8')).toBe('第一版，改过');
  });
});

describe('the find box', () => {
  const app = withApp(CHINESE);

  it('keeps the keyboard: Enter and Shift+Enter search again however often, and never type over the text', async () => {
    await setSource(app.driver, '一 二 一 二 一', 0);
    await app.driver.findElement(By.id('source')).sendKeys(Key.chord(Key.CONTROL, 'f'));
    const box = app.driver.findElement(By.id('find-input'));
    await box.sendKeys('二');
    const selected = () => js<[number, number]>(app.driver, 'return window.velumenSource.selection()');
    await box.sendKeys(Key.ENTER);
    expect(await selected()).toEqual([2, 3]);
    await box.sendKeys(Key.ENTER);
    expect(await selected()).toEqual([6, 7]);
    // Round past the end and back: the last occurrence, the first, then one back again.
    await box.sendKeys(Key.ENTER, Key.ENTER, Key.chord(Key.SHIFT, Key.ENTER));
    expect(await selected()).toEqual([2, 3]);
    const state = await pageState(app.driver);
    expect(state.source).toBe('一 二 一 二 一');
    expect(await js<string>(app.driver, 'return document.activeElement.id')).toBe('find-input');
  });
});
