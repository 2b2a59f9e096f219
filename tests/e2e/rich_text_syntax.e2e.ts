// The syntax panel and the formatting shortcuts in the rich-text editor of the real program: each
// entry is the editor's own command where the caret is, and the Markdown follows through the
// change report, the rest of the text kept as it was.
import { By, Key } from 'selenium-webdriver';
import { beforeAll, describe, expect, it } from 'vitest';
import { withApp } from './app';
import { chooseMode, richTextReady, sourceText } from './page';

const REPORT_WAIT_MS = 10_000;

describe('the syntax panel in the rich-text editor', () => {
  const app = withApp();
  const js = <T>(script: string, ...args: unknown[]) => app.driver.executeScript<T>(script, ...args);

  beforeAll(async () => {
    await richTextReady(app.driver);
    await (await app.driver.findElement(By.id('tab-syntax'))).click();
  });

  /** Loads "前文\n\n词语\n\n后文", puts the caret in "词语" (selecting it with `select`), and chooses the entry. */
  const choose = async (entry: string, select: boolean) => {
    await chooseMode(app.driver, 'split');
    await js('window.velumenSource.edit(arguments[0])', '前文\n\n词语\n\n后文');
    await chooseMode(app.driver, 'wysiwyg');
    const paragraph = await app.driver.findElement(By.xpath(`//div[@id='milkdown']//p[.='词语']`));
    await paragraph.click();
    await app.driver.actions().sendKeys(Key.END).perform();
    if (select) await app.driver.actions().keyDown(Key.SHIFT).sendKeys(Key.HOME).keyUp(Key.SHIFT).perform();
    const item = await app.driver.findElement(By.xpath(`//li[contains(@class, 'syntax-item')][span[@class='syntax-name' and .='${entry}']]`));
    await item.click();
  };

  it.each<[string, boolean, string]>([
    ['加粗', true, '前文\n\n**词语**\n\n后文'],
    ['斜体', true, '前文\n\n*词语*\n\n后文'],
    ['删除线', true, '前文\n\n~~词语~~\n\n后文'],
    ['行内代码', true, '前文\n\n`词语`\n\n后文'],
    ['一级标题', false, '前文\n\n# 词语\n\n后文'],
    ['二级标题', false, '前文\n\n## 词语\n\n后文'],
    ['三级标题', false, '前文\n\n### 词语\n\n后文'],
    ['引用', false, '前文\n\n> 词语\n\n后文'],
    ['无序列表', false, '前文\n\n- 词语\n\n后文'],
    ['有序列表', false, '前文\n\n1. 词语\n\n后文'],
    ['任务列表', false, '前文\n\n- [ ] 词语\n\n后文'],
    ['链接', true, '前文\n\n[词语](https://)\n\n后文'],
    ['代码块', false, '前文\n\n```\n词语\n```\n\n后文'],
  ])('%s', async (entry, select, expected) => {
    await choose(entry, select);
    await app.driver.wait(async () => (await sourceText(app.driver)) !== '前文\n\n词语\n\n后文', REPORT_WAIT_MS, 'the edit reaches the Markdown');
    expect(await sourceText(app.driver)).toBe(expected);
  });

  it.each<[string, RegExp]>([
    ['分隔线', /^前文\n\n词语\n\n---\n\n后文$/],
    ['表格', /\|.*\|\n\| *:?-+:? *\|/],
    ['图片', /!\[描述\]\(https:\/\/\)/],
  ])('%s inserts its block', async (entry, expected) => {
    await choose(entry, false);
    await app.driver.wait(async () => (await sourceText(app.driver)) !== '前文\n\n词语\n\n后文', REPORT_WAIT_MS, 'the edit reaches the Markdown');
    expect(await sourceText(app.driver)).toMatch(expected);
  });

  it('runs Ctrl+1 as the editor command, an undo step apart from the entry chosen just before', async () => {
    await choose('二级标题', false);
    await app.driver.wait(async () => (await sourceText(app.driver)).includes('## 词语'), REPORT_WAIT_MS);
    await app.driver.actions().keyDown(Key.CONTROL).sendKeys('1').keyUp(Key.CONTROL).perform();
    await app.driver.wait(async () => (await sourceText(app.driver)).includes('\n# 词语'), REPORT_WAIT_MS);
    await app.driver.actions().keyDown(Key.CONTROL).sendKeys('z').keyUp(Key.CONTROL).perform();
    await app.driver.wait(async () => (await sourceText(app.driver)).includes('## 词语'), REPORT_WAIT_MS, 'the undo reaches the Markdown');
  });
});

describe('tables in the rich-text editor', () => {
  const app = withApp();
  const js = <T>(script: string, ...args: unknown[]) => app.driver.executeScript<T>(script, ...args);
  const shape = () => js<number[]>(`return [...document.querySelectorAll('#milkdown table tr')].map((row) => row.children.length)`);

  beforeAll(async () => {
    await richTextReady(app.driver);
  });

  it('adds and removes rows and columns from the keyboard and from the bar over the table', async () => {
    await chooseMode(app.driver, 'split');
    await js('window.velumenSource.edit(arguments[0])', '前文\n\n| 名称 | 数量 |\n| --- | --- |\n| 苹果 | 3 |\n\n后文');
    await js('window.velumenSource.select(0)');
    await chooseMode(app.driver, 'wysiwyg');
    expect(await js<boolean>(`return document.querySelector('#milkdown .table-bar').hidden`)).toBe(true);
    await (await app.driver.findElement(By.xpath(`//div[@id='milkdown']//td[.='苹果']`))).click();
    expect(await js<boolean>(`return document.querySelector('#milkdown .table-bar').hidden`)).toBe(false);
    expect(await shape()).toEqual([2, 2]);
    await app.driver.actions().keyDown(Key.ALT).keyDown(Key.SHIFT).sendKeys(Key.ARROW_DOWN).keyUp(Key.SHIFT).keyUp(Key.ALT).perform();
    expect(await shape()).toEqual([2, 2, 2]);
    await app.driver.actions().keyDown(Key.ALT).keyDown(Key.SHIFT).sendKeys(Key.ARROW_RIGHT).keyUp(Key.SHIFT).keyUp(Key.ALT).perform();
    expect(await shape()).toEqual([3, 3, 3]);
    const button = async (label: string) =>
      (await app.driver.findElement(By.xpath(`//div[contains(@class, 'table-bar')]/button[.='${label}']`))).click();
    const header = () => js<string[]>(`return [...document.querySelectorAll('#milkdown table tr:first-child > *')].map((cell) => cell.textContent)`);
    expect(await header()).toEqual(['名称', '', '数量']);
    // The caret's column goes: the first.
    await button('删除列');
    expect(await shape()).toEqual([2, 2, 2]);
    expect(await header()).toEqual(['', '数量']);
    await button('删除行');
    expect(await shape()).toEqual([2, 2]);
    await button('下方插入行');
    expect(await shape()).toEqual([2, 2, 2]);
    // The header, the delimiter row and two rows of two columns, the text around the table kept.
    const rows = (text: string) => text.split('\n').filter((line) => line.startsWith('|'));
    await app.driver.wait(
      // The last state: a report may come between two steps, with a table of the same size.
      async () => rows(await sourceText(app.driver)).length === 4 && rows(await sourceText(app.driver))[0] === '| | 数量 |',
      REPORT_WAIT_MS,
      'the rows reach the Markdown',
    );
    expect((await sourceText(app.driver)).startsWith('前文\n\n| | 数量 |\n')).toBe(true);
    expect((await sourceText(app.driver)).endsWith('\n\n后文')).toBe(true);
  });
});
