// The rich-text editor in the real program: the source text survives a visit untouched, typing
// flows back into it, the tab mark, the statistics and the file; tabs, shortcuts, the conflict
// dialog, formulas and a restart in the stored "wysiwyg" mode.
import { mkdirSync, readFileSync, statSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { By, Key, type WebElement } from 'selenium-webdriver';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { launch, newProfile, run, type App, type Profile } from './app';
import { click, openThroughChooser, pageState, waitForState } from './files';

const sleep = (ms: number) => new Promise((r) => setTimeout(r, ms));

/** Rewritten by the editor in every way it can: bullets, an escape, a padded table, emphasis. */
const FILE_TEXT = '* one\n* two\n\nx\\_y and _it_\n\n| a    | b |\n|------|---|\n| 1    | 2 |';

describe('the WYSIWYG editor', () => {
  let profile: Profile;
  let app: App;
  let file: string;

  const js = <T>(script: string, ...args: unknown[]) => app.driver.executeScript<T>(script, ...args);
  const chooseMode = (value: string) => app.driver.findElement(By.css(`#mode-select option[value="${value}"]`)).click();
  const editor = (): Promise<WebElement> => app.driver.findElement(By.css('#milkdown .ProseMirror'));
  const editorHtml = () => js<string>(`return document.querySelector('#milkdown .ProseMirror').innerHTML`);
  const tabAt = (index: number) => js(`document.querySelectorAll('#tabs .tab')[arguments[0]].click()`, index);
  // The report comes 200 ms after the last change; a loaded machine may take longer.
  const REPORT_WAIT_MS = 3000;

  beforeAll(async () => {
    profile = newProfile();
    const folder = path.join(profile.home, 'docs');
    mkdirSync(folder);
    file = path.join(folder, 'rich.md');
    writeFileSync(file, FILE_TEXT);
    app = await launch(profile);
    await app.driver.wait(async () => (await js<boolean>(`return !!document.querySelector('#milkdown .ProseMirror')`)), 10_000);
    await openThroughChooser(app, file);
    await waitForState(app.driver, (s) => s.status.startsWith('已打开'));
  });
  afterAll(async () => {
    await app?.quit();
    profile?.dispose();
  });

  it('gives back the source text to the character after a visit without typing, and saves nothing', async () => {
    const stampBefore = statSync(file).mtimeMs;
    await chooseMode('wysiwyg');
    expect(await js<boolean>(`return document.activeElement === document.querySelector('#milkdown .ProseMirror')`)).toBe(true);
    const shown = await editorHtml();
    expect(shown).toContain('<table');
    // The editor's history starts at the load: undo finds nothing to take back.
    await app.driver.actions().keyDown(Key.CONTROL).sendKeys('z').keyUp(Key.CONTROL).perform();
    expect(await editorHtml()).toBe(shown);
    await sleep(500);
    await chooseMode('split');
    const state = await pageState(app.driver);
    expect(state.source).toBe(FILE_TEXT);
    expect(state.tabs).toEqual(['*rich.md']);
    // Autosave would have written by now (1.5 s) had the visit counted as an edit.
    await sleep(2000);
    expect(readFileSync(file, 'utf8')).toBe(FILE_TEXT);
    expect(statSync(file).mtimeMs).toBe(stampBefore);
  });

  it('writes typing back into the source, the tab mark, the statistics and then the file', async () => {
    await chooseMode('wysiwyg');
    // The caret starts where a load leaves it, at the very beginning.
    await (await editor()).sendKeys('typed ');
    const state = await waitForState(app.driver, (s) => s.source.includes('typed'), REPORT_WAIT_MS);
    // From the first edit on, the whole text is the editor's Markdown.
    expect(state.source).toBe('- typed one\n- two\n\nx_y and _it_\n\n| a | b |\n| - | - |\n| 1 | 2 |\n');
    expect(state.tabs).toEqual(['*rich.md●']);
    expect(state.status).toMatch(new RegExp(`^行 \\d+ · \\d+ 字 · ${state.source.length} 字符 · 未保存$`));
    const saved = await waitForState(app.driver, (s) => s.status.startsWith('已自动保存'), 5000);
    expect(saved.tabs).toEqual(['*rich.md']);
    expect(readFileSync(file, 'utf8')).toBe(state.source);
  });

  it('keeps text typed just before a tab switch with its own document and leaves the other unmarked', async () => {
    const richText = (await pageState(app.driver)).source;
    await click(app.driver, 'btn-new-tab');
    await (await editor()).sendKeys('second');
    await waitForState(app.driver, (s) => s.source === 'second\n', REPORT_WAIT_MS);
    // Switch on the next keystroke's input, long before its report.
    await js(`
      const el = document.querySelector('#milkdown .ProseMirror');
      el.addEventListener('input', () => setTimeout(() => document.querySelectorAll('#tabs .tab')[0].click(), 0), { once: true });`);
    await (await editor()).sendKeys('Z');
    // Past the late report and the autosave delay: neither may touch the incoming document.
    await sleep(2000);
    const state = await pageState(app.driver);
    expect(state).toMatchObject({ tabs: ['*rich.md', '未命名.md●'], source: richText });
    expect(await js<string>(`return document.querySelector('#milkdown .ProseMirror').textContent`)).not.toContain('Z');
    expect(readFileSync(file, 'utf8')).toBe(richText);
    await tabAt(1);
    expect((await pageState(app.driver)).source).toBe('secondZ\n');
  });

  it('shows the placeholder in an empty document until a report finds text', async () => {
    await click(app.driver, 'btn-new-tab');
    const seen = () =>
      js<{ empty: boolean; placeholder: string }>(`
        const root = document.getElementById('milkdown');
        const p = root.querySelector('.ProseMirror > p');
        return { empty: root.hasAttribute('data-empty'), placeholder: getComputedStyle(p, '::before').content };`);
    expect(await seen()).toEqual({ empty: true, placeholder: '"在此输入 Markdown…"' });
    await (await editor()).sendKeys('a');
    await waitForState(app.driver, (s) => s.source === 'a\n', REPORT_WAIT_MS);
    expect(await seen()).toEqual({ empty: false, placeholder: 'none' });
  });

  it('turns "$x^2$" into a formula and shows one without its closing brace as its source', async () => {
    await (await editor()).sendKeys(Key.BACK_SPACE, '$x^2$ and $\\frac{$ then more');
    const state = await waitForState(app.driver, (s) => s.source.includes('more'), REPORT_WAIT_MS);
    expect(state.source).toBe('$x^2$ and $\\frac{$ then more\n');
    const formulas = await js<{ value: string; typeset: boolean; error: string | null }[]>(`
      return [...document.querySelectorAll('#milkdown span[data-type=math_inline]')].map((e) => ({
        value: e.dataset.value,
        typeset: !!e.querySelector('.katex'),
        error: e.querySelector('.katex-error')?.textContent ?? null,
      }));`);
    expect(formulas).toEqual([
      { value: 'x^2', typeset: true, error: null },
      { value: '\\frac{', typeset: false, error: '\\frac{' },
    ]);
  });

  it('makes Ctrl+B bold in the editor alone: the source follows at the report, no snippet is inserted', async () => {
    await click(app.driver, 'btn-new-tab');
    await (await editor()).sendKeys('word');
    await waitForState(app.driver, (s) => s.source === 'word\n', REPORT_WAIT_MS);
    await app.driver.actions().keyDown(Key.CONTROL).sendKeys('a').sendKeys('b').keyUp(Key.CONTROL).perform();
    expect(await editorHtml()).toContain('<strong>word</strong>');
    const state = await waitForState(app.driver, (s) => s.source !== 'word\n', REPORT_WAIT_MS);
    expect(state.source).toBe('**word**\n');
  });

  it('refuses typing while the conflict dialog is open, and shows the external text after "加载外部更改"', async () => {
    await tabAt(0);
    const before = (await pageState(app.driver)).source;
    await run('sh', ['-c', 'printf "%s" "$1" > "$2"', 'sh', 'changed outside', file], process.env);
    await waitForState(app.driver, (s) => s.conflictShown, 8000);
    expect(await (await editor()).getAttribute('contenteditable')).toBe('false');
    await js(`document.querySelector('#milkdown .ProseMirror').focus()`);
    await app.driver.actions().sendKeys('zzz').perform();
    await sleep(600);
    expect((await pageState(app.driver)).source).toBe(before);
    expect(await editorHtml()).not.toContain('zzz');

    await click(app.driver, 'conflict-reload');
    await waitForState(app.driver, (s) => !s.conflictShown && s.status === '已加载外部更改');
    expect(await js<string>(`return document.querySelector('#milkdown .ProseMirror').textContent`)).toBe('changed outside');
    await (await editor()).sendKeys('Edited: ');
    await waitForState(app.driver, (s) => s.source === 'Edited: changed outside\n', REPORT_WAIT_MS);
    await waitForState(app.driver, (s) => s.status.startsWith('已自动保存'), 5000);
    expect(readFileSync(file, 'utf8')).toBe('Edited: changed outside\n');
  });

  it('comes back in the stored "wysiwyg" mode showing the active document, with the focus', async () => {
    // The bold document is active when the window closes (a switch writes the tab cache).
    await tabAt(3);
    await app.quit();
    app = await launch(profile);
    await app.driver.wait(
      async () => (await js<boolean>(`return document.activeElement === document.querySelector('#milkdown .ProseMirror')`)),
      10_000,
    );
    expect(await js<string>(`return document.getElementById('mode-select').value`)).toBe('wysiwyg');
    expect((await pageState(app.driver)).source).toBe('**word**\n');
    expect(await editorHtml()).toBe('<p><strong>word</strong></p>');
  });
});
