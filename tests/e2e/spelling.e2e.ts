// Spelling: English typed into the source pane is checked by the engine and a misspelt word is
// underlined, Chinese never; the context menu offers the checker's guesses and the clipboard's
// entries and nothing of a browser's (back, forward, reload, inspect).
//
// The engine shows no script what it underlines: a misspelt word is found by the red of its
// underline in a screenshot of its line. The native menu is out of the page's reach too: under
// automation the program writes the labels of each menu it shows onto its window.
import { writeFileSync } from 'node:fs';
import path from 'node:path';
import { By, Key, type WebElement } from 'selenium-webdriver';
import { describe, expect, it } from 'vitest';
import { run, withApp } from './app';
import { mainWindows } from './files';
import { js } from './page';

const sleep = (ms: number) => new Promise((r) => setTimeout(r, ms));
const chinese = { LANG: 'zh_CN.UTF-8', GTK_IM_MODULE: 'gtk-im-context-simple' };
const MENU = '_VELUMEN_CONTEXT_MENU';

describe('spelling', () => {
  const app = withApp(chinese);
  const xenv = () => ({ ...process.env, DISPLAY: app.display });

  /** Pixels of the checker's red in a screenshot of the element: its dots are drawn smoothed, pink. */
  async function redPixels(element: WebElement, name: string): Promise<number> {
    const file = path.join(app.profile.home, `${name}.png`);
    writeFileSync(file, await element.takeScreenshot(), 'base64');
    const count = await run('convert', [file, '-fx', 'r>0.8 && r-g>0.3 && r-b>0.3 ? 1 : 0', '-format', '%[fx:round(mean*w*h)]', 'info:'], process.env);
    return Number(count.trim());
  }

  const lines = [
    ['a misspelt English word', 'Thsi sentence has one typo ', true],
    ['English spelt right', 'This sentence has no typo ', false],
    ['Chinese', '中文的句子 这是一个测试 没有拼写 ', false],
    ['Chinese around a right English word', '这是 English 单词 ', false],
    ['Chinese around a misspelt English word', '这是 Englsh 单词 ', true],
  ] as const;

  it.each(lines.map((line, index) => [...line, index] as const))('marks %s: %j, %s', async (_, text, marked, index) => {
    const source = app.driver.findElement(By.id('source'));
    if (index === 0) await source.click();
    await source.sendKeys(text, Key.ENTER);
    await sleep(700);
    const line = (await app.driver.findElements(By.css('#source .cm-line')))[index];
    expect(await line.getText()).toBe(text.trimEnd());
    const red = await redPixels(line, `line-${index}`);
    if (marked) expect(red).toBeGreaterThan(10);
    else expect(red).toBe(0);
  });

  it('leaves a pasted picture address unmarked when typing goes on after it', async () => {
    // As a paste puts it: at once, followed by typing on the next line.
    await js(app.driver, `
      const text = window.velumenSource.text();
      window.velumenSource.edit(text + '![](笔记.assets/20270103-194750.png)');
      window.velumenSource.select(window.velumenSource.text().length);`);
    await app.driver.findElement(By.id('source')).sendKeys(Key.ENTER, 'This is fine ');
    await sleep(700);
    const all = await app.driver.findElements(By.css('#source .cm-line'));
    const line = all[lines.length];
    expect(await line.getText()).toBe('![](笔记.assets/20270103-194750.png)');
    expect(await redPixels(line, 'address')).toBe(0);
    // Both stay out of the rest of the tests' way.
    await js(app.driver, `window.velumenSource.edit(window.velumenSource.text().split('\\n').slice(0, ${lines.length}).join('\\n') + '\\n')`);
  });

  /** Right-clicks at a point of the page (the window sits at the screen's origin) and reads the menu's labels. */
  async function menuAt(x: number, y: number): Promise<string[]> {
    const windows = await mainWindows(app);
    for (const id of windows) await run('xprop', ['-id', id, '-remove', MENU], xenv());
    await run('xdotool', ['mousemove', String(Math.round(x)), String(Math.round(y)), 'click', '3'], xenv());
    try {
      for (let i = 0; i < 40; i++) {
        await sleep(100);
        for (const id of windows) {
          const prop = await run('xprop', ['-id', id, MENU], xenv());
          const found = /= "(.*)"$/s.exec(prop.trim());
          if (found) return found[1].split('\\n').filter(Boolean);
          // An empty record: the menu had nothing left and was not shown.
          if (/=\s*$/.test(prop)) return [];
        }
      }
      throw new Error('no context menu was shown');
    } finally {
      await run('xdotool', ['key', 'Escape'], xenv());
      await sleep(200);
    }
  }

  it('offers the guesses for a misspelt word and the editing entries, and nothing else', async () => {
    const at = await js<{ x: number; y: number }>(app.driver, `
      const line = document.querySelectorAll('#source .cm-line')[0];
      const range = document.createRange();
      range.setStart(line.firstChild, 1);
      range.setEnd(line.firstChild, 2);
      const box = range.getBoundingClientRect();
      return { x: box.x + box.width / 2, y: box.y + box.height / 2 };`);
    const items = await menuAt(at.x, at.y);
    const guesses = items.slice(0, items.indexOf('-'));
    expect(guesses).toContain('This');
    expect(items.slice(guesses.length)).toEqual(['-', '忽略拼写(_I)', '学习拼写(_L)', '-', '剪切(_T)', '复制(_C)', '粘贴(_P)', '-', '全选(_A)']);
  });

  it('shows no menu on the preview, and only copying for a selection there', async () => {
    const box = await js<{ x: number; y: number }>(app.driver, `
      const text = document.querySelector('#preview p');
      const box = text.getBoundingClientRect();
      return { x: box.x + 20, y: box.y + box.height / 2 };`);
    expect(await menuAt(box.x, box.y)).toEqual([]);
    await js(app.driver, `getSelection().selectAllChildren(document.querySelector('#preview p'))`);
    expect(await menuAt(box.x, box.y)).toEqual(['复制(_C)']);
  });

  it('marks typos but no Chinese in the rich-text editor, typed or loaded and visited', async () => {
    await js(app.driver, `window.velumenSource.edit('已有的中文段落 这里没有拼写\\n')`);
    await app.driver.findElement(By.css('#mode-select option[value="wysiwyg"]')).click();
    await sleep(500);
    const paragraphs = () => app.driver.findElements(By.css('#milkdown .ProseMirror > p'));
    // The caret visits the loaded paragraph and leaves it.
    await (await paragraphs())[0].click();
    await js(app.driver, `
      const editor = document.querySelector('#milkdown .ProseMirror');
      const range = document.createRange();
      range.selectNodeContents(editor);
      range.collapse(false);
      getSelection().removeAllRanges();
      getSelection().addRange(range);`);
    const editor = app.driver.findElement(By.css('#milkdown .ProseMirror'));
    await editor.sendKeys(Key.ENTER, 'Thsi is wrong ', Key.ENTER, '中文的句子 这是一个测试 ', Key.ENTER, '这是 Englsh 单词 ');
    await sleep(700);
    const shown = await paragraphs();
    expect(await Promise.all(shown.map(async (p) => (await p.getText()).trimEnd()))).toEqual(['已有的中文段落 这里没有拼写', 'Thsi is wrong', '中文的句子 这是一个测试', '这是 Englsh 单词']);
    const red = [];
    for (const [index, paragraph] of shown.entries()) red.push(await redPixels(paragraph, `rich-${index}`));
    expect(red.map((count) => count > 10)).toEqual([false, true, false, true]);
    expect(red[0] + red[2]).toBe(0);
    await app.driver.findElement(By.css('#mode-select option[value="edit"]')).click();
  });
});
