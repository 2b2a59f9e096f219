// The rich-text editor in the real program: the source text survives a visit untouched, typing
// flows back into it, the tab mark, the statistics and the file; tabs, shortcuts, the conflict
// dialog, formulas and a restart in the stored "wysiwyg" mode.
import { mkdirSync, readFileSync, statSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { By, Key, type WebElement } from 'selenium-webdriver';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { launch, newProfile, run, withApp, type App, type Profile } from './app';
import { click, openThroughChooser, pageState, waitForState } from './files';

const sleep = (ms: number) => new Promise((r) => setTimeout(r, ms));

/** Rewritten by the editor in every way it can: bullets, an escape, a padded table, emphasis. */
const FILE_TEXT = '* one\n* two\n\nx\\_y and _it_\n\n| a    | b |\n|------|---|\n| 1    | 2 |';

// The report comes 200 ms after the last change; a machine busy with a first run (font caches,
// a storage process starting) has been seen to take over 3 s.
const REPORT_WAIT_MS = 10_000;

describe('the WYSIWYG editor', () => {
  let profile: Profile;
  let app: App;
  let file: string;

  const js = <T>(script: string, ...args: unknown[]) => app.driver.executeScript<T>(script, ...args);
  const chooseMode = (value: string) => app.driver.findElement(By.css(`#mode-select option[value="${value}"]`)).click();
  const editor = (): Promise<WebElement> => app.driver.findElement(By.css('#milkdown .ProseMirror'));
  const editorHtml = () => js<string>(`return document.querySelector('#milkdown .ProseMirror').innerHTML`);
  const tabAt = (index: number) => js(`document.querySelectorAll('#tabs .tab')[arguments[0]].click()`, index);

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
    // The caret goes into the block where the source's caret was: the first.
    await js('window.velumenSource.select(0)');
    await chooseMode('wysiwyg');
    await (await editor()).sendKeys('typed ');
    const state = await waitForState(app.driver, (s) => s.source.includes('typed'), REPORT_WAIT_MS);
    // Only the edited block changes: the rest keeps its text to the character.
    expect(state.source).toBe(FILE_TEXT.replace('* one', '* typed one'));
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
    await waitForState(app.driver, (s) => s.source === 'Edited: changed outside', REPORT_WAIT_MS);
    await waitForState(app.driver, (s) => s.status.startsWith('已自动保存'), 5000);
    expect(readFileSync(file, 'utf8')).toBe('Edited: changed outside');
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

describe('the WYSIWYG editor draws a document as the preview draws it', () => {
  const app = withApp();
  const js = <T>(script: string, ...args: unknown[]) => app.driver.executeScript<T>(script, ...args);
  const chooseMode = (value: string) => app.driver.findElement(By.css(`#mode-select option[value="${value}"]`)).click();
  const source = () => js<string>('return window.velumenSource.text()');
  const boxes = () => js<boolean[]>(`return [...document.querySelectorAll('#milkdown .task-box')].map((box) => box.checked)`);

  const DOCUMENT = [
    'Inline $\\frac{a}{b}$ in a line.',
    '',
    '$$',
    '\\frac{a}{b}',
    '$$',
    '',
    '- [ ] open task',
    '- [x] done task',
    '',
    'Between the lists.',
    '',
    '- tight one',
    '- tight two',
    '- tight three',
    '',
    'And again.',
    '',
    '1. loose one',
    '',
    '2. loose two',
    '',
    '3. loose three',
    '',
    '| head | row |',
    '| --- | --- |',
    '| cell | cell |',
  ].join('\n');

  /** The distances between the tops of consecutive items whose text starts with `word`, in `root`. */
  const itemGaps = (root: string, word: string) =>
    js<number[]>(
      `const tops = [...document.querySelectorAll(arguments[0] + ' li')]
         .filter((li) => li.textContent.trim().startsWith(arguments[1]))
         .map((li) => li.getBoundingClientRect().top);
       return tops.slice(1).map((top, i) => Math.round((top - tops[i]) * 10) / 10);`,
      root,
      word,
    );

  beforeAll(async () => {
    await app.driver.wait(async () => await js<boolean>(`return !!document.querySelector('#milkdown .ProseMirror')`), 10_000);
  });

  const rowHeights = (root: string) =>
    js<number[]>(`return [...document.querySelectorAll(arguments[0] + ' tr')].map((row) => Math.round(row.getBoundingClientRect().height * 10) / 10);`, root);

  it('spaces tight and loose list items and table rows as the preview does', async () => {
    await chooseMode('split');
    await js('window.velumenSource.edit(arguments[0])', DOCUMENT);
    await chooseMode('preview');
    const preview = { tight: await itemGaps('#preview', 'tight'), loose: await itemGaps('#preview', 'loose'), rows: await rowHeights('#preview') };
    await chooseMode('wysiwyg');
    const editor = { tight: await itemGaps('#milkdown', 'tight'), loose: await itemGaps('#milkdown', 'loose'), rows: await rowHeights('#milkdown') };
    expect(preview.rows).toHaveLength(2);
    editor.rows.forEach((height, i) => expect(Math.abs(height - preview.rows[i]), `table row ${i + 1}`).toBeLessThanOrEqual(1));
    expect(preview.tight).toHaveLength(2);
    expect(preview.loose).toHaveLength(2);
    // A loose item holds a paragraph with its margins: it must stand further apart than a tight one.
    expect(preview.loose[0]).toBeGreaterThan(preview.tight[0]);
    for (const kind of ['tight', 'loose'] as const) {
      editor[kind].forEach((gap, i) => expect(Math.abs(gap - preview[kind][i]), `${kind} item ${i + 1}`).toBeLessThanOrEqual(1));
    }
  });

  it('typesets a display formula larger than the same formula inline, centred in the pane', async () => {
    await chooseMode('split');
    await js('window.velumenSource.edit(arguments[0])', DOCUMENT);
    await chooseMode('wysiwyg');
    const shape = await js<{ inline: number; display: number; centre: number; blockCentre: number; width: number; blockWidth: number }>(`
      const inline = document.querySelector('#milkdown [data-type=math_inline] .katex-html > .base').getBoundingClientRect();
      const block = document.querySelector('#milkdown [data-type=math_block]');
      // The formula's boxes; the elements around them span the whole line.
      const bases = [...block.querySelectorAll('.katex-display .katex-html > .base')].map((base) => base.getBoundingClientRect());
      const left = Math.min(...bases.map((b) => b.left));
      const right = Math.max(...bases.map((b) => b.right));
      const display = { left, width: right - left, height: Math.max(...bases.map((b) => b.height)) };
      const area = block.getBoundingClientRect();
      return { inline: inline.height, display: display.height, centre: display.left + display.width / 2,
               blockCentre: area.left + area.width / 2, width: display.width, blockWidth: area.width };`);
    expect(shape.display).toBeGreaterThan(shape.inline * 1.3);
    expect(shape.width).toBeLessThan(shape.blockWidth / 2);
    expect(Math.abs(shape.centre - shape.blockCentre)).toBeLessThanOrEqual(2);
  });

  it('typesets the formulas of a newly loaded document where the last one had others', async () => {
    const tex = () =>
      js<string[]>(`return [...document.querySelectorAll('#milkdown [data-type^=math] annotation')].map((a) => a.textContent.trim());`);
    await chooseMode('split');
    await js('window.velumenSource.edit(arguments[0])', 'Inline $a+b$ here.\n\n$$\n\\sum_i i\n$$');
    await chooseMode('wysiwyg');
    expect(await tex()).toEqual(['a+b', '\\sum_i i']);
    await chooseMode('split');
    await js('window.velumenSource.edit(arguments[0])', 'Inline $E = mc^2$ here.\n\n$$\n\\frac{1}{3}\n$$');
    await chooseMode('wysiwyg');
    expect(await tex()).toEqual(['E = mc^2', '\\frac{1}{3}']);
  });

  // Rendered constructs (CSS selector inside the rendered root), the properties that carry the palette.
  const constructs: [string, string[]][] = [
    ['h1', ['color', 'border-bottom-color']],
    ['h2', ['color', 'border-bottom-color']],
    ['blockquote', ['color', 'border-left-color']],
    ['pre', ['background-color', 'color']],
    ['p code', ['background-color', 'color']],
    ['th', ['background-color', 'border-top-color']],
    ['td', ['border-top-color']],
    ['hr', ['border-top-color']],
    ['strong', ['color']],
    ['a', ['color']],
  ];
  const GALLERY = [
    '# 标题 Heading',
    '',
    'Some **bold**, *italic*, `inline code` and a [link](https://example.com); inline $E = mc^2$.',
    '',
    '## 列表 Lists',
    '',
    '- [x] written',
    '- [ ] checked once more',
    '- first item',
    '  - nested',
    '',
    '> A quotation',
    '',
    '| 列1 | 列2 |',
    '| --- | --- |',
    '| 内容 | 123 |',
    '',
    '```js',
    'const answer = 42;',
    '```',
    '',
    '$$',
    '\\int_0^1 x^2\\,dx = \\frac{1}{3}',
    '$$',
    '',
    '---',
  ].join('\n');

  const styles = (root: string) =>
    js<Record<string, string>>(
      `const out = {};
       for (const [selector, properties] of arguments[1]) {
         const element = document.querySelector(arguments[0] + ' ' + selector);
         for (const property of properties) out[selector + ' ' + property] = element ? getComputedStyle(element)[property.replace(/-./g, (m) => m[1].toUpperCase())] : 'missing';
       }
       return out;`,
      root,
      constructs,
    );

  /** With VELUMEN_SCREENSHOT_DIR set, the window is photographed for the README's gallery. */
  const photograph = async (name: string) => {
    const shots = process.env.VELUMEN_SCREENSHOT_DIR;
    if (!shots) return;
    mkdirSync(shots, { recursive: true });
    await app.driver.executeAsyncScript('const done = arguments[0]; requestAnimationFrame(() => requestAnimationFrame(done));');
    await sleep(500);
    await run('import', ['-window', 'root', '-crop', '1200x800+0+0', '+repage', path.join(shots, `${name}.png`)], {
      ...process.env,
      DISPLAY: app.display,
    });
  };

  it.each(['dark', 'light'])('colours headings, quotes, code, tables and rules as the preview does in the %s theme', async (theme) => {
    await chooseMode('split');
    await js('window.velumenSource.edit(arguments[0])', GALLERY);
    await app.driver.findElement(By.css(`#theme-select option[value="${theme}"]`)).click();
    await chooseMode('preview');
    const preview = await styles('#preview');
    await photograph(`preview-${theme}`);
    await chooseMode('wysiwyg');
    const editor = await styles('#milkdown .ProseMirror');
    await photograph(`wysiwyg-${theme}`);
    expect(Object.values(preview)).not.toContain('missing');
    expect(editor).toEqual(preview);
  });

  it('shows each task item\'s state in a check box that a click toggles, through the Markdown and undo', async () => {
    await chooseMode('split');
    await js('window.velumenSource.edit(arguments[0])', DOCUMENT);
    await chooseMode('wysiwyg');
    expect(await boxes()).toEqual([false, true]);
    await app.driver.findElement(By.css('#milkdown .task-box')).click();
    expect(await boxes()).toEqual([true, true]);
    await app.driver.wait(async () => (await source()).includes('- [x] open task'), REPORT_WAIT_MS, 'the click reaches the Markdown');
    expect(await source()).toContain('- [x] done task');
    // The click was one of the editor's own steps: its undo takes it back, in the source too.
    await app.driver.actions().keyDown(Key.CONTROL).sendKeys('z').keyUp(Key.CONTROL).perform();
    expect(await boxes()).toEqual([false, true]);
    await app.driver.wait(async () => (await source()).includes('- [ ] open task'), REPORT_WAIT_MS, 'the undo reaches the Markdown');
  });

  it('draws a long document near the view only, and follows scrolling, typing and Ctrl+End', async () => {
    // The eleventh block is a display formula, which has a view of its own.
    const paragraphs = Array.from({ length: 600 }, (_, i) => (i === 10 ? '$$\nx^2\n$$' : `Paragraph ${i} ${'words '.repeat(30)}end.`));
    await chooseMode('split');
    await js('window.velumenSource.edit(arguments[0])', paragraphs.join('\n\n'));
    // The source's caret and top line at the start, where the editor then opens; its place is
    // taken again in the frames after entering, which are let pass.
    await js('window.velumenSource.select(0, 0, true)');
    await chooseMode('wysiwyg');
    await app.driver.executeAsyncScript('const done = arguments[0]; requestAnimationFrame(() => requestAnimationFrame(() => requestAnimationFrame(done)));');
    const seen = () =>
      js<{ boxes: number; laidOut: number; tenthIsBox: boolean; formulaTypeset: boolean; shown: string[] }>(`
        const root = document.getElementById('milkdown');
        const box = root.getBoundingClientRect();
        const shown = [...root.querySelectorAll('.ProseMirror > p')].filter((p) => {
          const r = p.getBoundingClientRect();
          return r.bottom > box.top && r.top < box.bottom;
        });
        const blocks = root.querySelector('.ProseMirror').children;
        // An empty box has a height of its own; the first and last of each run of them stand for it.
        const laidOut = [...blocks].filter((b) => b.style.height !== '' && b.getClientRects().length > 0).length;
        return { boxes: root.querySelectorAll('.deferred-block').length, laidOut, tenthIsBox: blocks[9].classList.contains('deferred-block'),
                 formulaTypeset: blocks[10].querySelector('.katex') !== null,
                 shown: shown.map((p) => p.textContent.split(' ').slice(0, 2).join(' ')) };`);
    const first = await seen();
    expect(first.boxes).toBeGreaterThan(400);
    expect(first.laidOut).toBe(2);
    expect(first.shown[0]).toBe('Paragraph 0');
    expect(first.tenthIsBox).toBe(false);
    expect(first.formulaTypeset).toBe(true);
    await js(`const root = document.getElementById('milkdown'); root.scrollTop = root.scrollHeight / 2;`);
    await app.driver.executeAsyncScript('const done = arguments[0]; requestAnimationFrame(() => requestAnimationFrame(done));');
    const middle = await seen();
    expect(middle.shown.length).toBeGreaterThan(0);
    // A paragraph in the middle of the pane, whole in view.
    const picked = middle.shown[Math.floor(middle.shown.length / 2)];
    const number = Number(picked.split(' ')[1]);
    expect(number).toBeGreaterThan(150);
    expect(number).toBeLessThan(450);
    // The start, far behind now, is empty boxes again, but for the selection's blocks.
    expect(middle.tenthIsBox).toBe(true);
    expect(middle.formulaTypeset).toBe(false);
    expect(middle.laidOut).toBe(4);
    // Typing into a block drawn on scrolling, then at the very end.
    const target = await app.driver.findElement(By.xpath(`//div[@id='milkdown']//p[starts-with(., '${picked} ')]`));
    await target.click();
    await app.driver.actions().sendKeys('Middle ').keyDown(Key.CONTROL).sendKeys(Key.END).keyUp(Key.CONTROL).sendKeys(' Last').perform();
    await app.driver.wait(async () => (await source()).endsWith('end. Last'), REPORT_WAIT_MS, 'the typing reaches the Markdown');
    const written = (await source()).slice(0, -' Last'.length).split('\n\n');
    expect(written.findIndex((p) => p.includes('Middle '))).toBe(number);
    expect(written.map((p) => p.replace('Middle ', ''))).toEqual(paragraphs);
  });

  const sections = Array.from({ length: 400 }, (_, i) => `## Section ${i}\n\n${'Some *words* and **more** words. '.repeat(12).trim()}\n\n- item ${i}\n- item`);
  // Lines that look like headings fill the middle third from inside a fence: the cuts made there
  // are refused, and the page parses the rest itself.
  const fenced = ['```', ...Array.from({ length: 2500 }, (_, i) => (i % 5 ? `code ${i}` : `\n# not a heading ${i}`)), '```'].join('\n');
  const longDocuments: [string, string, number][] = [
    ['a long document', sections.join('\n\n'), 1200],
    ['a long document whose middle cannot be cut', [...sections.slice(0, 150), fenced, ...sections.slice(150)].join('\n\n'), 1201],
  ];
  const chooseInPage = (mode: string) =>
    js(`const select = document.getElementById('mode-select'); select.value = arguments[0]; select.dispatchEvent(new Event('change'));`, mode);
  /** Enters the editor with `text`; in the same task, what it shows, typing, and the task after. */
  const enterTyping = async (text: string, typed: string, leave = false) => {
    expect(text.length).toBeGreaterThan(150_000);
    await chooseMode('split');
    await js('window.velumenSource.edit(arguments[0])', text);
    // The tab cache write that the edit asked for comes first: a write during the load takes its
    // edits at once.
    await app.driver.executeAsyncScript('setTimeout(arguments[0], 500)');
    return app.driver.executeAsyncScript<{ loading: boolean; first: string; boxes: number; last: boolean; loadingAfter: boolean }>(`
      const [typed, leave, done] = arguments;
      const choose = (mode) => { const select = document.getElementById('mode-select'); select.value = mode; select.dispatchEvent(new Event('change')); };
      choose('wysiwyg');
      const root = document.getElementById('milkdown');
      const editor = root.querySelector('.ProseMirror');
      const shown = { loading: root.hasAttribute('data-loading'), first: editor.querySelector('h2').textContent,
                      boxes: editor.children.length, last: editor.textContent.includes('Section 399') };
      if (typed) document.execCommand('insertText', false, typed);
      // The editor reads typing from its mutation observer.
      Promise.resolve().then(() => {
        if (leave) choose('split');
        setTimeout(() => done({ ...shown, loadingAfter: root.hasAttribute('data-loading') }), 0);
      });`, typed, leave);
  };

  it.each([...longDocuments.map(([name, text, blocks]) => [`${name}, typed into before its rest is in`, text, blocks, 'Kept '] as const), ['a long document, left to load', sections.join('\n\n'), 1200, ''] as const])(
    'shows %s: its start at once and the rest in steps, keeping the typing as an edit to undo',
    async (_, text, blocks, typed) => {
      const entered = await enterTyping(text, typed);
      expect(entered).toMatchObject({ loading: true, first: 'Section 0', last: false, loadingAfter: true });
      expect(entered.boxes).toBeLessThan(200);
      await app.driver.wait(async () => !(await js<boolean>(`return document.getElementById('milkdown').hasAttribute('data-loading')`)), 20_000);
      const drawnBlocks = () => js<number>(`return document.querySelector('#milkdown .ProseMirror').children.length`);
      expect(await drawnBlocks()).toBe(blocks);
      if (typed) {
        // The typing stays where it was made, and is an edit of its own to undo; the load's steps are none.
        await app.driver.wait(async () => (await source()).startsWith(`## ${typed}Section 0`), REPORT_WAIT_MS, 'the typing reaches the Markdown');
        expect((await source()).trimEnd()).toBe(`## ${typed}${text.slice('## '.length)}`);
        await app.driver.actions().keyDown(Key.CONTROL).sendKeys('z').keyUp(Key.CONTROL).perform();
        await app.driver.wait(async () => (await source()).startsWith('## Section 0'), REPORT_WAIT_MS, 'the undo reaches the Markdown');
        expect(await drawnBlocks()).toBe(blocks);
      }
      // The end takes typing too.
      await app.driver.actions().keyDown(Key.CONTROL).sendKeys(Key.END).keyUp(Key.CONTROL).sendKeys(' end').perform();
      await app.driver.wait(async () => (await source()).trimEnd().endsWith('item end'), REPORT_WAIT_MS, 'the typing reaches the Markdown');
      expect((await source()).trimEnd()).toBe(`${text} end`);
      // Left as entered: a choice made by a script is not one the list saw the user make.
      await chooseInPage('split');
    },
  );

  it.each(longDocuments)('brings the rest of %s in at once when it is left right after typing, and takes the typing', async (_, text) => {
    const entered = await enterTyping(text, 'Kept ', true);
    expect(entered).toMatchObject({ loading: true, last: false, loadingAfter: false });
    expect(await source()).toBe(`## Kept ${text.slice('## '.length)}`);
  });

  it('leaves a long document it wrote anew with only the lines in view drawn, and keeps no drawing itself', async () => {
    // One list of 3,000 items: the edit writes the whole block, in its own bullets.
    const long = Array.from({ length: 3000 }, (_, i) => `* item ${i}`).join('\n');
    await chooseMode('split');
    await js('window.velumenSource.edit(arguments[0])', long);
    await chooseMode('wysiwyg');
    await (await app.driver.findElement(By.css('#milkdown .ProseMirror'))).sendKeys('typed ');
    await app.driver.wait(async () => (await source()).startsWith('* typed item 0\n'), REPORT_WAIT_MS);
    await chooseMode('split');
    const drawn = await js<{ lines: number; editor: number }>(
      `return { lines: document.querySelectorAll('#source-pane .cm-line').length,
                editor: document.querySelector('#milkdown .ProseMirror').querySelectorAll('li').length }`,
    );
    expect(drawn.lines).toBeGreaterThan(0);
    expect(drawn.lines).toBeLessThan(300);
    expect(drawn.editor).toBe(0);
    expect(await source()).toBe(`* typed ${long.slice(2)}`);
  });
});
