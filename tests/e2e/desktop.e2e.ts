// The program as a Linux desktop user meets it under the Chinese locale: where the save and
// export choosers start and what they propose, the question before an unsaved tab closes, the
// fonts, focus mode, tooltips and printed pages.
import { execFileSync } from 'node:child_process';
import { createHash } from 'node:crypto';
import { copyFileSync, existsSync, mkdirSync, mkdtempSync, readFileSync, statSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { Key } from 'selenium-webdriver';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { inPage, launch, newProfile, run, withApp, type App, type Profile } from './app';
import {
  chooseInChooser,
  click,
  mainWindows,
  openChooser,
  openThroughChooser,
  pageState,
  typeInSource,
  waitForChooser,
  waitForChooserGone,
  waitForState,
} from './files';
import { chord, js, setSource } from './page';

const sleep = (ms: number) => new Promise((r) => setTimeout(r, ms));

const chineseDesktop = { LANG: 'zh_CN.UTF-8', LC_ALL: 'zh_CN.UTF-8', GTK_IM_MODULE: 'gtk-im-context-simple' };

/** A picture of the whole screen for a reviewer, when VELUMEN_SCREENSHOT_DIR names a folder. */
async function screenshot(app: App, name: string): Promise<void> {
  const folder = process.env.VELUMEN_SCREENSHOT_DIR;
  if (!folder) return;
  await run('import', ['-window', 'root', '-display', app.display, path.join(folder, `${name}.png`)], app.env);
}

async function pressInChooser(app: App, ...keys: string[]): Promise<void> {
  for (const key of keys) await run('xdotool', ['key', '--clearmodifiers', key], { ...process.env, DISPLAY: app.display });
}

describe('choosers start beside the document and propose its name', () => {
  let profile: Profile;
  let folder: string;
  let app: App;

  beforeAll(async () => {
    profile = newProfile();
    folder = path.join(profile.home, '笔记');
    mkdirSync(folder);
    writeFileSync(path.join(folder, '周报.md'), '# 周报\n正文\n');
    // Started elsewhere, so a chooser in the program's own folder would show.
    const elsewhere = mkdtempSync(path.join(tmpdir(), 'velumen-cwd-'));
    app = await launch(profile, chineseDesktop, 20_000, undefined, { cwd: elsewhere });
  });
  afterAll(async () => {
    await app?.quit();
    profile?.dispose();
  });

  it('saves an untitled tab as 未命名.md in the home folder when Enter takes the proposal', async () => {
    await typeInSource(app.driver, '草稿');
    const chooser = await openChooser(app, 'btn-save');
    await screenshot(app, 'save-untitled');
    await pressInChooser(app, 'Return');
    const target = path.join(profile.home, '未命名.md');
    const state = await waitForState(app.driver, (s) => s.status.startsWith('已保存'));
    expect(state).toMatchObject({ status: `已保存 ${target}`, tabs: ['*未命名.md'] });
    expect(readFileSync(target, 'utf8')).toBe('草稿');
    await waitForChooserGone(app, chooser);
  });

  it('saves as a bare name into the opened document\'s folder', async () => {
    await openThroughChooser(app, path.join(folder, '周报.md'));
    await waitForState(app.driver, (s) => s.status.startsWith('已打开'));
    const chooser = await openChooser(app, 'btn-save-as');
    await chooseInChooser(app, chooser, '周报二.md', false);
    const target = path.join(folder, '周报二.md');
    const state = await waitForState(app.driver, (s) => s.status.startsWith('已保存'));
    expect(state.status).toBe(`已保存 ${target}`);
    expect(readFileSync(target, 'utf8')).toBe('# 周报\n正文\n');
  });

  it.each([
    ['btn-export-html', '周报二.html'],
    ['btn-export-pdf', '周报二.pdf'],
  ])('%s proposes %s beside the document', async (button, name) => {
    await openChooser(app, button);
    await pressInChooser(app, 'Return');
    const state = await waitForState(app.driver, (s) => s.status.startsWith('已导出') && s.status.endsWith(name), 30_000);
    expect(state.status).toBe(`已导出 ${path.join(folder, name)}`);
    expect(existsSync(path.join(folder, name))).toBe(true);
  });

  it('proposes the document\'s own name to save as: Enter, then Enter on the replace question, writes it in place', async () => {
    await typeInSource(app.driver, '补充');
    const chooser = await openChooser(app, 'btn-save-as');
    await pressInChooser(app, 'Return');
    // The toolkit asks before replacing the file that is there.
    await sleep(800);
    await pressInChooser(app, 'Return');
    const target = path.join(folder, '周报二.md');
    const state = await waitForState(app.driver, (s) => s.status.startsWith('已保存') && !s.tabs.some((t) => t.endsWith('●')));
    expect(state.status).toBe(`已保存 ${target}`);
    expect(readFileSync(target, 'utf8')).toMatch(/补充/);
    await waitForChooserGone(app, chooser);
  });
});

describe('closing a tab with unsaved text', () => {
  const app = withApp(chineseDesktop);

  const questionShown = () => js<boolean>(app.driver, `return !document.getElementById('close-modal').classList.contains('hidden')`);

  it('asks 保存 / 不保存 / 取消; Escape keeps the tab, 不保存 closes it', async () => {
    await click(app.driver, 'btn-new-tab');
    await typeInSource(app.driver, '未保存的文字');
    await chord(app.driver, Key.CONTROL, 'w');
    expect(await questionShown()).toBe(true);
    const question = await js<{ text: string; buttons: string[]; focused: string }>(app.driver, `
      return {
        text: document.getElementById('close-desc').textContent,
        buttons: [...document.querySelectorAll('#close-modal button')].map((b) => b.textContent),
        focused: document.activeElement.id,
      };`);
    expect(question).toEqual({
      text: '「未命名.md」有未保存的修改，关闭前是否保存？',
      buttons: ['保存', '不保存', '取消'],
      focused: 'close-save',
    });
    await sleep(300);
    await screenshot(app, 'close-question');
    await app.driver.actions().sendKeys(Key.ESCAPE).perform();
    expect(await questionShown()).toBe(false);
    expect((await pageState(app.driver)).tabs).toEqual(['未命名.md', '*未命名.md●']);

    await chord(app.driver, Key.CONTROL, 'w');
    await click(app.driver, 'close-discard');
    expect((await waitForState(app.driver, (s) => s.tabs.length === 1)).tabs).toEqual(['*未命名.md']);
  });

  it('saves on Enter and closes once the file is written; a cancelled chooser keeps the tab', async () => {
    await click(app.driver, 'btn-new-tab');
    await typeInSource(app.driver, '要保存的文字');
    const known = await mainWindows(app);

    await chord(app.driver, Key.CONTROL, 'w');
    await app.driver.actions().sendKeys(Key.ENTER).perform();
    let chooser = await waitForChooser(app, known);
    await run('xdotool', ['windowfocus', '--sync', chooser], { ...process.env, DISPLAY: app.display });
    await sleep(500);
    await pressInChooser(app, 'Escape');
    await sleep(500);
    expect((await pageState(app.driver)).tabs).toEqual(['未命名.md', '*未命名.md●']);

    await chord(app.driver, Key.CONTROL, 'w');
    await app.driver.actions().sendKeys(Key.ENTER).perform();
    chooser = await waitForChooser(app, known);
    await run('xdotool', ['windowfocus', '--sync', chooser], { ...process.env, DISPLAY: app.display });
    await sleep(500);
    const target = path.join(app.profile.home, '已存.md');
    await chooseInChooser(app, chooser, target, false);
    const state = await waitForState(app.driver, (s) => s.tabs.length === 1);
    expect(state.tabs).toEqual(['*未命名.md']);
    expect(readFileSync(target, 'utf8')).toBe('要保存的文字');
  });
});

describe('fonts under the Chinese locale', () => {
  const app = withApp(chineseDesktop);

  beforeAll(async () => {
    await setSource(app.driver, 'iiii\nWWWW\n中文\n\n`iiii` `WWWW`\n\niiii\n\nWWWW\n\n永和九年 Aa Gg 123');
  });

  const chooseFamily = async (value: string) => {
    await app.driver.executeScript(
      `const s = document.getElementById('font-family-select'); s.value = arguments[0]; s.dispatchEvent(new Event('change'));`,
      value,
    );
    await app.driver.executeAsyncScript('const done = arguments[0]; requestAnimationFrame(() => requestAnimationFrame(done));');
  };

  /** Widths of the source lines, the preview's inline code and its first two paragraphs, in pixels. */
  const widths = () =>
    js<{ source: number[]; code: number[]; paragraphs: number[]; sourceFamily: string; codeFamily: string }>(app.driver, `
      const width = (node) => { const r = document.createRange(); r.selectNodeContents(node); return r.getBoundingClientRect().width; };
      const lines = [...document.querySelectorAll('#source .cm-line')].slice(0, 2);
      const paragraphs = [...document.querySelectorAll('#preview p')];
      return {
        source: lines.map(width),
        code: [...document.querySelectorAll('#preview p code')].map(width),
        paragraphs: paragraphs.slice(2, 4).map(width),
        sourceFamily: getComputedStyle(document.querySelector('#source-wrap .cm-scroller')).fontFamily,
        codeFamily: getComputedStyle(document.querySelector('#preview p code')).fontFamily,
      };`);

  it('draws code in a real monospace face by default: iiii is as wide as WWWW', async () => {
    await chooseFamily('default');
    const seen = await widths();
    expect(seen.sourceFamily).toMatch(/^"?DejaVu Sans Mono"?,/);
    expect(seen.codeFamily).toMatch(/^"?DejaVu Sans Mono"?,/);
    expect(seen.source[0]).toBeGreaterThan(0);
    expect(seen.source[0]).toBeCloseTo(seen.source[1], 1);
    expect(seen.code[0]).toBeCloseTo(seen.code[1], 1);
    // The preview's text is proportional, which shows that the measure can tell.
    expect(seen.paragraphs[0]).toBeLessThan(seen.paragraphs[1] * 0.8);
  });

  it('makes 等宽代码 monospaced in the preview too', async () => {
    await chooseFamily('Cascadia Code, Consolas, monospace');
    const seen = await widths();
    expect(seen.paragraphs[0]).toBeCloseTo(seen.paragraphs[1], 1);
    expect(seen.source[0]).toBeCloseTo(seen.source[1], 1);
  });

  // 系统默认 is left out: on a desktop whose sans-serif face is the one 微软雅黑 maps to, the two
  // rightly look alike.
  it('draws each named font choice with faces of its own', async () => {
    const options = await js<string[]>(app.driver, `return [...document.querySelectorAll('#font-family-select option')].map((o) => o.value).filter((v) => v !== 'default')`);
    const pictures = new Map<string, string>();
    for (const value of options) {
      await chooseFamily(value);
      await sleep(300);
      const box = await js<{ x: number; y: number; width: number; height: number }>(app.driver, `
        const p = [...document.querySelectorAll('#preview p')].at(-1);
        const r = p.getBoundingClientRect();
        return { x: Math.round(r.left + window.screenX), y: Math.round(r.top + window.screenY), width: 300, height: Math.ceil(r.height) };`);
      const raw = path.join(app.profile.home, 'shot.rgb');
      await run('import', ['-window', 'root', '-crop', `${box.width}x${box.height}+${box.x}+${box.y}`, '+repage', `rgb:${raw}`], app.env);
      pictures.set(value, createHash('sha256').update(readFileSync(raw)).digest('hex'));
      await screenshot(app, `font-${options.indexOf(value)}`);
    }
    expect(new Set(pictures.values()).size, JSON.stringify([...pictures])).toBe(options.length);
    const families = await js<string>(app.driver, `return getComputedStyle(document.getElementById('preview')).fontFamily`);
    expect(families).toMatch(/DejaVu Sans Mono/);
  });
});

describe('focus mode', () => {
  const app = withApp(chineseDesktop);

  beforeAll(async () => {
    await setSource(app.driver, '# 专注\n\n' + '这是一段很长的中文文字，用来看专注模式下的行宽。'.repeat(12));
  });

  const look = () =>
    js<{ zen: boolean; findbar: boolean; shown: string[]; line: { left: number; width: number }; em: number; window: number }>(app.driver, `
      const shown = (id) => getComputedStyle(document.getElementById(id)).display !== 'none';
      const line = document.querySelector('#source .cm-line').getBoundingClientRect();
      return {
        zen: document.body.classList.contains('zen'),
        findbar: !document.getElementById('findbar').classList.contains('hidden'),
        shown: ['toolbar', 'tabbar', 'sidebar', 'statusbar', 'source-pane', 'preview-pane', 'btn-zen-exit'].filter(shown),
        line: { left: line.left, width: line.width },
        em: parseFloat(getComputedStyle(document.querySelector('#source-wrap .cm-scroller')).fontSize),
        window: window.innerWidth,
      };`);

  it('shows the source alone in a centred column of about 40 em, and Escape leaves it after the find bar', async () => {
    await chord(app.driver, Key.CONTROL, 'f');
    await app.driver.actions().sendKeys(Key.F11).perform();
    const zen = await look();
    expect(zen).toMatchObject({ zen: true, findbar: true, shown: ['source-pane', 'btn-zen-exit'] });
    expect(zen.line.width).toBeGreaterThan(35 * zen.em);
    expect(zen.line.width).toBeLessThan(45 * zen.em);
    // Centred: as much room on the right of the text as on the left of the gutter and text.
    const right = zen.window - (zen.line.left + zen.line.width);
    expect(Math.abs(right - zen.line.left)).toBeLessThan(80);
    await sleep(300);
    await screenshot(app, 'zen');

    await app.driver.actions().sendKeys(Key.ESCAPE).perform();
    expect(await look()).toMatchObject({ zen: true, findbar: false });
    await app.driver.actions().sendKeys(Key.ESCAPE).perform();
    const left = await look();
    expect(left).toMatchObject({ zen: false, shown: ['toolbar', 'tabbar', 'sidebar', 'statusbar', 'source-pane', 'preview-pane'] });
    // Escape with nothing open and focus mode off changes nothing.
    await app.driver.actions().sendKeys(Key.ESCAPE).perform();
    expect((await look()).zen).toBe(false);
  });
});

describe('tooltips', () => {
  const app = withApp(chineseDesktop);

  const xenv = () => ({ ...process.env, DISPLAY: app.display });

  // The elements at the window's right edge, the status bar's at its foot too.
  it.each([
    ['btn-zen', false],
    ['save-encoding', false],
    ['btn-zen-exit', true],
  ])('%s shows its title inside the window, and no window of the toolkit', async (id, zen) => {
    if (zen) await app.driver.actions().sendKeys(Key.F11).perform();
    const anchor = await js<{ x: number; y: number; title: string }>(app.driver, `
      const element = document.getElementById(arguments[0]);
      const r = element.getBoundingClientRect();
      return { x: Math.round(window.screenX + r.left + r.width / 2), y: Math.round(window.screenY + r.top + r.height / 2), title: element.title };`, id);
    const before = await mainWindows(app);
    // Moved onto the element from beside it, as a hand does.
    await run('xdotool', ['mousemove', String(anchor.x - 40), String(anchor.y)], xenv());
    await sleep(200);
    await run('xdotool', ['mousemove', String(anchor.x), String(anchor.y)], xenv());
    await sleep(1200);
    const seen = await js<{ text: string; box: { left: number; top: number; right: number; bottom: number }; window: [number, number] }>(app.driver, `
      const tip = document.getElementById('tooltip');
      const r = tip.getBoundingClientRect();
      return { text: tip.classList.contains('hidden') ? '' : tip.textContent, box: { left: r.left, top: r.top, right: r.right, bottom: r.bottom },
               window: [window.innerWidth, window.innerHeight] };`);
    await screenshot(app, `tooltip-${id}`);
    expect(seen.text).toBe(anchor.title);
    expect(seen.box.left).toBeGreaterThanOrEqual(0);
    expect(seen.box.top).toBeGreaterThanOrEqual(0);
    expect(seen.box.right).toBeLessThanOrEqual(seen.window[0]);
    expect(seen.box.bottom).toBeLessThanOrEqual(seen.window[1]);
    expect(await mainWindows(app)).toEqual(before);
    // Leaving the element puts it away.
    await run('xdotool', ['mousemove', '300', '400'], xenv());
    await sleep(300);
    expect(await js<boolean>(app.driver, `return document.getElementById('tooltip').classList.contains('hidden')`)).toBe(true);
    if (zen) await app.driver.actions().sendKeys(Key.F11).perform();
  });
});

// Three pages of Chinese text with a formula and a code block weighed 7.5 MB when the installed
// faces went in whole.
const SIZE_BOUND = 300_000;

describe('PDF pages', () => {
  let profile: Profile;
  let app: App;
  let target: string;
  let threePages: string;
  const byName = (name: string) => (name === 'three.pdf' ? threePages : target);

  const poem = '春眠不觉晓，处处闻啼鸟。夜来风雨声，花落知多少。';
  const code = '```js\nconst 标题 = "文字"; // 注释\nfunction 长度(s) { return s.length; }\n```';
  /** Sections of growing length, so that some heading falls near the foot of a page. */
  const sections = (count: number) =>
    Array.from({ length: count }, (_, i) =>
      [`## 小节 Part${i + 1}`, Array.from({ length: 2 + (i % 5) }, () => poem.repeat(4)).join('\n\n')].join('\n\n'),
    ).join('\n\n');

  async function printed(markdown: string, name: string): Promise<string> {
    await setSource(app.driver, markdown);
    const file = path.join(profile.home, name);
    await chooseInChooser(app, await openChooser(app, 'btn-export-pdf'), file, false);
    const state = await waitForState(app.driver, (s) => /^(已导出|导出失败)/.test(s.status) && s.status.endsWith(name), 60_000);
    expect(state.status).toBe(`已导出 ${file}`);
    if (process.env.VELUMEN_SCREENSHOT_DIR) copyFileSync(file, path.join(process.env.VELUMEN_SCREENSHOT_DIR, name));
    return file;
  }

  beforeAll(async () => {
    profile = newProfile();
    app = await launch(profile, chineseDesktop);
    // A photograph-sized picture shown small, a formula and a code block.
    const picture = path.join(profile.home, '照片.png');
    execFileSync('convert', ['-size', '2400x800', 'plasma:', picture]);
    target = await printed(`# 打印\n\n![照片](${picture})\n\n$$a^2+b^2=c^2$$\n\n${code}\n\n${sections(14)}\n\n\`代码\` 结束。\n`, '打印.pdf');
    threePages = await printed(`# 三页\n\n$$\\int_0^1 x^2\\,dx = \\frac{1}{3}$$\n\n${code}\n\n${sections(7)}\n`, 'three.pdf');
  });
  afterAll(async () => {
    await app?.quit();
    profile?.dispose();
  });

  const pages = (file = target) => Number(/^Pages:\s+(\d+)/m.exec(execFileSync('pdfinfo', [file], { encoding: 'utf8' }))?.[1]);

  it('weighs a few hundred KB for three pages: its faces hold only the characters it shows', () => {
    console.log(`${pages(threePages)} pages, ${statSync(threePages).size} bytes`);
    expect(pages(threePages)).toBe(3);
    expect(statSync(threePages).size).toBeLessThan(SIZE_BOUND);
  });

  // A style that a family lacks is left for the engine to make from the regular face: a face
  // declared in its place would print italic text upright.
  it.each([
    ['Noto Sans CJK SC', 'regular', 'font/otf'],
    ['Noto Sans CJK SC', 'bold', 'font/otf'],
    ['Noto Sans CJK SC', 'italic', null],
    ['WenQuanYi Micro Hei', 'regular', 'font/ttf'],
    ['WenQuanYi Micro Hei', 'bold', null],
    ['DejaVu Sans Mono', 'bold-italic', 'font/ttf'],
    ['Microsoft YaHei', 'regular', null],
  ])('cuts %s %s from an installed face of that family and style: %s', async (family, style, type) => {
    const answer = await inPage<{ ok?: { type: string; data: string } | null; err?: string }>(
      app.driver, `return velumenHost.callCommand('print_face', { family: args[0], style: args[1], text: '文字 Aa' });`, family, style);
    expect(answer.err).toBeUndefined();
    expect(answer.ok?.type ?? null).toBe(type);
    // A cut CJK face weighs kilobytes, where the whole one weighs megabytes.
    if (answer.ok) expect(answer.ok.data.length).toBeLessThan(100_000);
  });

  it('holds its picture no larger than the page shows it', () => {
    // pdfimages lists each picture: page, number, type, width, height, ...
    const rows = execFileSync('pdfimages', ['-list', target], { encoding: 'utf8' }).split('\n').slice(2).filter(Boolean);
    const widths = rows.map((row) => Number(row.trim().split(/\s+/)[3]));
    expect(widths.length).toBeGreaterThan(0);
    expect(Math.max(...widths)).toBeLessThanOrEqual(680);
  });

  it.each(['打印.pdf', 'three.pdf'])('%s has white pages: the margins and the content have one background', (name) => {
    // Page 2 holds text alone: it is white but for the letters.
    const picture = path.join(profile.home, 'page');
    execFileSync('pdftoppm', ['-f', '2', '-l', '2', '-r', '30', '-singlefile', '-png', byName(name), picture]);
    const white = Number(
      execFileSync('convert', [`${picture}.png`, '-fill', 'black', '+opaque', 'white', '-format', '%[fx:mean]', 'info:'], { encoding: 'utf8' }),
    );
    // The preview's grey box would leave only the margins white.
    expect(white).toBeGreaterThan(0.6);
  });

  it('has a text layer that spells the characters, not the radicals that share their glyphs', () => {
    const text = execFileSync('pdftotext', [target, '-'], { encoding: 'utf8' });
    expect(text).toContain('春眠不觉晓，处处闻啼鸟。夜来风雨声，花落知多少。');
    const laidOut = execFileSync('pdftotext', ['-layout', '-f', '1', '-l', '1', target, '-'], { encoding: 'utf8' });
    expect(laidOut).toContain('const 标题 = "文字"; // 注释');
    expect(text).toContain('小节 Part1');
    // The Kangxi radicals and the radicals supplement: none is in the document.
    expect(text).not.toMatch(/[\u2e80-\u2fdf]/);
  });

  it.each(['打印.pdf', 'three.pdf'])('%s keeps every heading with the text after it', (name) => {
    const n = pages(byName(name));
    for (let page = 1; page <= n; page++) {
      const text = execFileSync('pdftotext', ['-f', String(page), '-l', String(page), '-layout', byName(name), '-'], { encoding: 'utf8' });
      const lines = text.split('\n').map((line) => line.trim()).filter(Boolean);
      expect({ page, last: lines.at(-1) }).not.toEqual({ page, last: expect.stringMatching(/Part\d+$/) });
    }
  });

  // The faces in TrueType outlines (楷体's and 等线's CJK faces) are cut another way than Noto's.
  it.each([
    ['SimSun, serif', 'Noto Serif CJK SC'],
    ['KaiTi, serif', 'UKai'],
    ['DengXian, sans-serif', 'WenQuanYi'],
  ])('prints the font choice %s with its own faces, cut', async (value, face) => {
    await app.driver.executeScript(
      `const s = document.getElementById('font-family-select'); s.value = arguments[0]; s.dispatchEvent(new Event('change'));`,
      value,
    );
    const file = await printed(`# 字体\n\n正文 *斜体文字* **粗体文字** ${poem}\n\n${code}\n`, `font-${value.split(',')[0]}.pdf`);
    const text = execFileSync('pdftotext', [file, '-'], { encoding: 'utf8' });
    expect(text).toContain(poem);
    expect(text).not.toMatch(/[\u2e80-\u2fdf]/);
    // Type 3 faces carry no name: Noto's outlines are drawn that way.
    const fonts = execFileSync('pdffonts', [file], { encoding: 'utf8' });
    if (face !== 'Noto Serif CJK SC') expect(fonts).toContain(face);
    // The whole face files weigh 5 to 26 MB; UKai's cut glyphs weigh most, about 160 KB for this page.
    expect(statSync(file).size).toBeLessThan(400_000);
  });
});
