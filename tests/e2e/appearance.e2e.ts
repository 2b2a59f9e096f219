// Themes and typography in the real window: the palette reaches every region, the settings
// survive a restart, and the line height spaces the source, its line numbers and the preview alike.
// With VELUMEN_SCREENSHOT_DIR set, the window is also photographed in each theme.
import { mkdirSync } from 'node:fs';
import path from 'node:path';
import { By } from 'selenium-webdriver';
import { describe, expect, it } from 'vitest';
import { palettes, themeNames, type PaletteVariable } from '../../ui/presentation/themes';
import { run, withApp } from './app';

const sample = `# 标题 Heading

Some **bold**, *italic*, \`inline code\` and a [link](https://example.com).

## 列表 Lists

- first item
- second item
  - nested
1. one
2. two

> A quotation

| 列1 | 列2 | 列3 |
| --- | --- | --- |
| 内容 | 123 | ok |

\`\`\`js
const answer = 42;
\`\`\`

Inline $E = mc^2$ and a block:

$$\\int_0^1 x^2\\,dx = \\frac{1}{3}$$
`;

// Element (CSS selector), property, palette variable it must show.
const regions: [string, string, PaletteVariable][] = [
  ['body', 'background-color', '--bg'],
  ['body', 'color', '--text'],
  ['#toolbar', 'background-color', '--panel'],
  ['#btn-open', 'background-color', '--button-bg'],
  ['#btn-open', 'border-top-color', '--border-strong'],
  ['#theme-select', 'background-color', '--button-bg'],
  ['#font-size-label', 'color', '--muted'],
  ['#tabs .tab.active', 'background-color', '--bg'],
  ['#btn-new-tab', 'color', '--accent'],
  ['#sidebar', 'background-color', '--panel'],
  ['#tab-outline', 'color', '--accent'],
  ['#source-wrap .cm-gutters', 'background-color', '--source-bg'],
  ['#source-wrap .cm-gutters', 'color', '--muted-2'],
  ['#source-wrap .cm-editor', 'background-color', '--source-bg'],
  ['#source', 'color', '--source-text'],
  ['#source', 'caret-color', '--accent'],
  ['#source .md-heading', 'color', '--syn-heading'],
  ['#source .md-bold', 'color', '--syn-bold'],
  ['#source .md-list-marker', 'color', '--syn-list'],
  ['#divider', 'background-color', '--border'],
  ['#preview h1', 'color', '--syn-heading'],
  ['#preview h1', 'border-bottom-color', '--border'],
  ['#preview em', 'color', '--syn-italic'],
  ['#preview a', 'color', '--syn-link'],
  ['#preview pre', 'background-color', '--code-bg'],
  ['#preview blockquote', 'border-left-color', '--syn-quote'],
  ['#preview th', 'background-color', '--panel'],
  ['#preview td', 'border-top-color', '--border-strong'],
  ['#statusbar', 'color', '--muted'],
  ['#save-encoding', 'color', '--muted-2'],
  ['#settings-modal .modal-box', 'background-color', '--panel'],
  ['#settings-modal .modal-header', 'background-color', '--bg'],
  ['#btn-zen-exit', 'background-color', '--button-bg'],
];

describe('appearance', () => {
  const app = withApp();

  const js = <T>(script: string, ...args: unknown[]) => app.driver.executeScript<T>(script, ...args);
  const setSource = (text: string) =>
    js(`window.velumenSource.edit(arguments[0]); window.velumenSource.select(0);
        document.querySelector('#source-wrap .cm-scroller').scrollTop = 0;`, text);
  const choose = (select: string, value: string) => app.driver.findElement(By.css(`${select} option[value="${value}"]`)).click();

  /** Each region's computed colour, next to the palette colour computed the same way. */
  const colours = (expected: Record<string, string>) =>
    js<{ region: string; got: string; want: string }[]>(
      `const probe = document.createElement('i');
       document.body.append(probe);
       const norm = (c) => { probe.style.color = ''; probe.style.color = c; return getComputedStyle(probe).color; };
       const out = arguments[0].map(([selector, property, variable]) => {
         const e = document.querySelector(selector);
         return { region: selector + ' ' + property, got: e ? getComputedStyle(e).getPropertyValue(property) : 'missing',
                  want: norm(arguments[1][variable]) };
       });
       probe.remove();
       return out;`,
      regions,
      expected,
    );

  it('colours every region from the chosen palette, and stores the theme', async () => {
    await setSource(sample);
    const shots = process.env.VELUMEN_SCREENSHOT_DIR;
    if (shots) mkdirSync(shots, { recursive: true });
    // Light last: choosing the theme that is already shown raises no change.
    for (const theme of [...themeNames.slice(1), themeNames[0]]) {
      await choose('#theme-select', theme);
      expect(await js('return document.documentElement.className')).toBe(theme === 'light' ? '' : `theme-${theme}`);
      expect(await js('return localStorage.getItem("scrivlet-theme")')).toBe(theme);
      for (const { region, got, want } of await colours(palettes[theme])) expect(got, `${theme}: ${region}`).toBe(want);
      if (shots) {
        // Let the view paint the new palette before the picture is taken.
        await app.driver.executeAsyncScript('const done = arguments[0]; requestAnimationFrame(() => requestAnimationFrame(done));');
        await new Promise((r) => setTimeout(r, 500));
        await run('import', ['-window', 'root', '-crop', '1200x800+0+0', '+repage', path.join(shots, `theme-${theme}.png`)], {
          ...process.env,
          DISPLAY: app.display,
        });
      }
    }
  });

  it('draws the display-mode select in the palette, as the theme select, in every theme', async () => {
    const look = (id: string) =>
      js<string[]>(`const s = getComputedStyle(document.getElementById(arguments[0])); return [s.backgroundColor, s.color, s.borderTopColor];`, id);
    for (const theme of ['light', 'dark', 'dos']) {
      await choose('#theme-select', theme);
      expect(await look('mode-select'), theme).toEqual(await look('theme-select'));
    }
    await choose('#theme-select', 'light');
    const light = await look('mode-select');
    await choose('#theme-select', 'dark');
    expect(await look('mode-select')).not.toEqual(light);
    await choose('#theme-select', 'light');
  });

  it('puts each line number on the first row of its line, wrapped lines included', async () => {
    const longLine = Array.from({ length: 300 }, (_, i) => `w${i}`).join(' ');
    const text = ['# 标题 **粗体**', '', longLine, '中文字符排版'.repeat(60), '\tafter a tab', '```', 'code', '```', 'last'].join('\n');
    await setSource(text);
    await app.driver.executeAsyncScript('const done = arguments[0]; requestAnimationFrame(() => requestAnimationFrame(done));');
    const seen = await js<{ numbers: string[]; numberTops: number[]; lineTops: number[]; lines: string[]; rowHeight: number }>(`
      const numbers = [...document.querySelectorAll('#source-wrap .cm-lineNumbers .cm-gutterElement')]
        .filter((e) => e.style.visibility !== 'hidden');
      const lines = [...document.querySelectorAll('#source .cm-line')];
      return {
        numbers: numbers.map((e) => e.textContent),
        numberTops: numbers.map((e) => e.getBoundingClientRect().top),
        lineTops: lines.map((e) => e.getBoundingClientRect().top),
        lines: lines.map((e) => e.textContent),
        rowHeight: parseFloat(getComputedStyle(document.getElementById('source')).lineHeight),
      };`);
    expect(seen.lines.join('\n')).toBe(text);
    expect(seen.numbers).toEqual(text.split('\n').map((_, i) => String(i + 1)));
    seen.numberTops.forEach((top, i) => expect(top, `number ${i + 1}`).toBeCloseTo(seen.lineTops[i], 0));
    // The long lines wrap: the line after them is many rows further down.
    expect((seen.lineTops[4] - seen.lineTops[2]) / seen.rowHeight).toBeGreaterThan(6);
  });

  it('keeps theme, font size, family and line height across a restart, and spaces lines by them', async () => {
    await choose('#theme-select', 'eye');
    await app.driver.findElement(By.id('font-up')).click();
    await app.driver.findElement(By.id('font-up')).click();
    await app.driver.findElement(By.id('btn-settings')).click();
    await choose('#font-family-select', 'Cascadia Code, Consolas, monospace');
    await choose('#line-height-select', '2.0');
    await app.driver.findElement(By.id('settings-close')).click();
    await app.restart();

    const state = await js<Record<string, unknown>>(`
      const root = document.documentElement;
      return {
        theme: [root.className, document.getElementById('theme-select').value],
        size: [document.getElementById('font-size-label').textContent, root.style.getPropertyValue('--editor-font-size')],
        family: document.getElementById('font-family-select').value,
        lineHeight: document.getElementById('line-height-select').value,
        previewFamily: getComputedStyle(document.getElementById('preview')).fontFamily,
        settingsHidden: document.getElementById('settings-modal').classList.contains('hidden'),
      };`);
    expect(state).toEqual({
      theme: ['theme-eye', 'eye'],
      size: ['16', '16px'],
      family: 'Cascadia Code, Consolas, monospace',
      lineHeight: '2.0',
      // The option's own value is stored; a monospace face this desktop has applies.
      previewFamily: expect.stringMatching(/^"?DejaVu Sans Mono"?, .*monospace$/),
      settingsHidden: true,
    });

    await setSource('first\nsecond\nthird');
    const gaps = await js<Record<string, number[]>>(`
      const tops = (nodes) => nodes.map((n) => { const r = document.createRange(); r.selectNodeContents(n); return r.getBoundingClientRect().top; });
      const diffs = (t) => t.slice(1).map((v, i) => v - t[i]);
      const rows = document.querySelectorAll('#source .cm-line');
      // One character inside each line: a range that starts at a line's start also covers the end of the line before.
      const lineTops = [0, 1, 2].map((i) => { const r = document.createRange(); r.setStart(rows[i].firstChild, 1); r.setEnd(rows[i].firstChild, 2); return r.getBoundingClientRect().top; });
      const paragraph = document.querySelector('#preview p');
      return {
        gutter: diffs([...document.querySelectorAll('#source-wrap .cm-lineNumbers .cm-gutterElement')]
          .filter((e) => e.style.visibility !== 'hidden').map((s) => s.getBoundingClientRect().top)),
        source: diffs(lineTops),
        preview: diffs(tops([...paragraph.childNodes].filter((n) => n.nodeType === 3))),
        lineHeight: [parseFloat(getComputedStyle(document.getElementById('source')).lineHeight)],
        firstLine: [tops([document.querySelector('#source-wrap .cm-lineNumbers .cm-gutterElement:not([style*=hidden])').firstChild])[0], lineTops[0]],
      };`);
    expect(gaps.gutter).toEqual([32, 32]);
    expect(gaps.source).toEqual([32, 32]);
    expect(gaps.preview).toEqual([32, 32]);
    expect(gaps.lineHeight).toEqual([32]);
    // The numbers sit on the same rows as the text.
    expect(gaps.firstLine[0]).toBeCloseTo(gaps.firstLine[1], 0);
  });
});
