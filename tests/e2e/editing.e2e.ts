// The editing core in the real program: typing drives the preview, colours, line numbers, statistics,
// outline and tab mark; formulas and local pictures render; tabs keep their limit and rules.
import { copyFileSync } from 'node:fs';
import path from 'node:path';
import { By, Key, type WebElement } from 'selenium-webdriver';
import { beforeAll, describe, expect, it } from 'vitest';
import { repoRoot, withApp } from './app';
import { frames } from './page';

describe('editing', () => {
  const app = withApp();
  let source: WebElement;

  beforeAll(async () => {
    source = await app.driver.findElement(By.id('source'));
  });

  const js = <T>(script: string, ...args: unknown[]) => app.driver.executeScript<T>(script, ...args);
  // WebDriver types a line break only as the Enter key. The preview and the sidebar follow the
  // source pane's frame.
  const type = async (text: string) => {
    await source.sendKeys(...text.split('\n').flatMap((part, i) => (i ? [Key.ENTER, part] : [part])));
    await frames(app.driver);
  };
  const clearSource = () =>
    js(`window.velumenSource.edit('');`);

  it('has the fonts of formulas before the first formula', async () => {
    // Loaded with a first formula, they came after its drawing: the formulas stayed blank, then
    // the engine laid out and painted every one again.
    const faces = `return {
      formulas: document.querySelectorAll('.katex').length,
      loaded: [...document.fonts].filter((f) => f.family.startsWith('KaTeX') && f.status === 'loaded').map((f) => f.family + ' ' + f.style + ' ' + f.weight).sort(),
    };`;
    await app.driver.wait(async () => (await js<{ loaded: string[] }>(faces)).loaded.length >= 3, 10_000).catch(() => undefined);
    expect(await js(faces)).toEqual({ formulas: 0, loaded: ['KaTeX_Main normal 400', 'KaTeX_Main normal 700', 'KaTeX_Math italic 400'] });
  });

  it('follows typing in the preview, colours, line numbers, statistics, outline and tab mark', async () => {
    await clearSource();
    await type('# 标题\n\nHello **bold** and `code`\n- item');
    const seen = await js<Record<string, unknown>>(`
      const q = (s) => document.querySelector(s);
      return {
        h1: q('#preview h1')?.textContent,
        strong: q('#preview strong')?.textContent,
        li: q('#preview li')?.textContent,
        heading: q('#source .md-heading')?.textContent,
        bold: q('#source .md-bold')?.textContent,
        numbers: [...document.querySelectorAll('#source-wrap .cm-lineNumbers .cm-gutterElement')]
          .filter((e) => e.style.visibility !== 'hidden').map((e) => e.textContent).join(' '),
        status: q('#status').textContent,
        outline: [...document.querySelectorAll('#outline-list .outline-item')].map((e) => e.textContent),
        mark: q('#tabs .tab.active .tab-dirty').textContent,
        lines: [...document.querySelectorAll('#source .cm-line')].map((e) => e.textContent).join('\\n'),
        sourceText: window.velumenSource.text(),
      };`);
    expect(seen).toMatchObject({
      h1: '标题',
      strong: 'bold',
      li: 'item',
      heading: '#',
      bold: '**bold**',
      numbers: '1 2 3 4',
      outline: ['标题'],
      mark: '●',
    });
    expect(seen.status).toMatch(/^行 4 · /);
    // The coloured lines show exactly the typed characters.
    expect(seen.lines).toBe(seen.sourceText);
  });

  it('typesets a formula and shows an invalid one as its source text', async () => {
    await clearSource();
    await type('inline $x^2$ and $\\frac{$ end\n\n$$\n\\sum_{i=1}^n i\n$$');
    const seen = await js<Record<string, unknown>>(`
      const preview = document.getElementById('preview');
      return {
        formulas: preview.querySelectorAll('.katex').length,
        display: preview.querySelectorAll('.katex-display').length,
        text: preview.textContent,
        errors: preview.querySelectorAll('.katex-error').length,
      };`);
    expect(seen.formulas).toBe(2);
    expect(seen.display).toBe(1);
    expect(seen.text).toContain('\\frac{');
    expect(seen.errors).toBe(0);
  });

  it('shows a picture named by an absolute path', async () => {
    const picture = path.join(app.profile.home, '图 片', 'a b.png');
    const { mkdirSync } = await import('node:fs');
    mkdirSync(path.dirname(picture), { recursive: true });
    copyFileSync(path.join(repoRoot, 'data/icons/velumen-lite-64.png'), picture);
    await clearSource();
    await js(
      `window.velumenSource.edit(arguments[0]);`,
      `![pic](${picture.replace(/ /g, '%20')})`,
    );
    await app.driver.wait(
      async () => (await js<number>(`return document.querySelector('#preview img')?.naturalWidth ?? 0`)) === 64,
      5000,
    );
    const src = await js<string>(`return document.querySelector('#preview img').getAttribute('src')`);
    expect(src).toBe(`velumen://asset.localhost/${encodeURIComponent(picture)}`);
  });

  it('jumps to a heading from the outline', async () => {
    const filler = Array.from({ length: 120 }, (_, i) => `line ${i}`).join('\n');
    await js(
      `window.velumenSource.edit(arguments[0]);`,
      `# Top\n${filler}\n## Far down\n${filler}`,
    );
    await app.driver.findElement(By.xpath(`//li[contains(@class,'outline-item') and text()='Far down']`)).click();
    const locate = () => js<{ caret: number; offset: number; fromTop: number | null }>(`
      const box = document.querySelector('#source-wrap .cm-scroller').getBoundingClientRect();
      const line = [...document.querySelectorAll('#source .cm-line')].find((e) => e.textContent === '## Far down');
      return { caret: window.velumenSource.selection()[0], offset: window.velumenSource.text().indexOf('## Far down'),
               fromTop: line ? line.getBoundingClientRect().top - box.top : null };`);
    // The view scrolls at its next frame.
    await app.driver.wait(async () => Math.abs((await locate()).fromTop ?? Infinity) < 40, 5000).catch(() => undefined);
    const where = await locate();
    expect(where.caret).toBe(where.offset);
    // The heading line comes to the top of the pane, as the other surfaces show a chosen heading.
    expect(where.fromTop).not.toBeNull();
    expect(Math.abs(where.fromTop!)).toBeLessThan(40);
  });

  it('holds five tabs and refuses a sixth', async () => {
    const newTab = await app.driver.findElement(By.id('btn-new-tab'));
    while ((await js<number>(`return document.querySelectorAll('#tabs .tab').length`)) < 5) await newTab.click();
    await newTab.click();
    expect(await js<number>(`return document.querySelectorAll('#tabs .tab').length`)).toBe(5);
    expect(await js<string>(`return document.getElementById('status').textContent`)).toBe('最多只能同时开启 5 个文档');
  });

  it('asks before closing a tab with unsaved text, and "取消" keeps it', async () => {
    await source.sendKeys('unsaved words');
    const before = await js<number>(`return document.querySelectorAll('#tabs .tab').length`);
    await app.driver.findElement(By.css('#tabs .tab.active .tab-close')).click();
    expect(await js<boolean>(`return !document.getElementById('close-modal').classList.contains('hidden')`)).toBe(true);
    expect(await js<string>(`return document.getElementById('close-modal').textContent`)).toContain('未保存');
    await app.driver.findElement(By.id('close-cancel')).click();
    expect(await js<boolean>(`return document.getElementById('close-modal').classList.contains('hidden')`)).toBe(true);
    expect(await js<number>(`return document.querySelectorAll('#tabs .tab').length`)).toBe(before);
    expect(await js<string>(`return window.velumenSource.text()`)).toContain('unsaved words');
  });
});
