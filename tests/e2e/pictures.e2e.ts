// Pictures: one pasted through the X clipboard lands beside the document and is linked
// relatively; the preview and the rich-text editor show it; a dropped picture beside the document
// is linked relatively too; an untitled document asks for its file first.
import { spawn, type ChildProcess } from 'node:child_process';
import { existsSync, mkdirSync, readdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { By, Key } from 'selenium-webdriver';
import { afterAll, afterEach, beforeAll, describe, expect, it } from 'vitest';
import { buildDir, launch, newProfile, run, type App, type Profile } from './app';
import { cancelChooser, chooseInChooser, mainWindows, waitForChooser, waitForState } from './files';
import { chord, js } from './page';

const sleep = (ms: number) => new Promise((r) => setTimeout(r, ms));
const chinese = { LANG: 'zh_CN.UTF-8', GTK_IM_MODULE: 'gtk-im-context-simple' };
const PNG_SIGNATURE = Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]);

describe('pictures', () => {
  let profile: Profile;
  let app: App;
  let folder: string;
  let document: string;
  let picture: string;
  let clipboard: ChildProcess | undefined;
  const assets = () => path.join(folder, '笔记 一.assets');
  const xenv = () => ({ ...process.env, DISPLAY: app.display });

  beforeAll(async () => {
    profile = newProfile();
    folder = path.join(profile.home, '文档 folder');
    mkdirSync(folder);
    document = path.join(folder, '笔记 一.md');
    writeFileSync(document, '# 图\n\n');
    picture = path.join(profile.home, 'red.png');
    app = await launch(profile, chinese, 20_000, undefined, { args: [document] });
    await run('convert', ['-size', '40x30', 'xc:#d02020', picture], process.env);
    await waitForState(app.driver, (s) => s.source.startsWith('# 图'));
  });
  afterEach(() => {
    clipboard?.kill();
    clipboard = undefined;
  });
  afterAll(async () => {
    await app?.quit();
    profile?.dispose();
  });

  /** Puts a picture on the X clipboard as `type`; xclip serves it until killed. */
  async function copyPicture(file = picture, type = 'image/png'): Promise<void> {
    clipboard = spawn('xclip', ['-quiet', '-selection', 'clipboard', '-t', type, '-i', file], {
      env: xenv(),
      stdio: 'ignore',
    });
    await sleep(300);
    const targets = await run('xclip', ['-o', '-selection', 'clipboard', '-t', 'TARGETS'], xenv());
    expect(targets).toContain(type);
  }

  const pasted = () => (existsSync(assets()) ? readdirSync(assets()).filter((name) => name.endsWith('.png')).sort() : []);
  const LINK = /!\[\]\(笔记%20一\.assets\/(\d{8}-\d{6}(?:-\d+)?\.png)\)/g;

  /** The natural widths of the pictures in an element, once each has loaded or failed. */
  const widths = (selector: string) =>
    js<number[]>(app.driver, `
      const done = [...document.querySelectorAll(arguments[0])].map((img) =>
        img.complete ? img : new Promise((r) => { img.onload = img.onerror = () => r(img); }));
      return Promise.all(done).then((imgs) => imgs.map((img) => img.naturalWidth));`, selector);

  it('saves a pasted picture beside the document and links it relatively; the preview shows it', async () => {
    await copyPicture();
    await app.driver.findElement(By.id('source')).click();
    await js(app.driver, 'window.velumenSource.select(window.velumenSource.text().length)');
    await chord(app.driver, Key.CONTROL, 'v');
    const state = await waitForState(app.driver, (s) => s.status.startsWith('已粘贴图片'));
    const links = [...state.source.matchAll(LINK)].map((m) => m[1]);
    expect(links).toHaveLength(1);
    expect(pasted()).toEqual(links);
    expect(state.status).toBe(`已粘贴图片 ${path.join(assets(), links[0])}`);
    expect(state.source).toBe(`# 图\n\n![](笔记%20一.assets/${links[0]})`);
    const bytes = readFileSync(path.join(assets(), links[0]));
    expect(bytes.subarray(0, 8).equals(PNG_SIGNATURE)).toBe(true);
    expect((await run('identify', ['-format', '%wx%h', path.join(assets(), links[0])], process.env)).trim()).toBe('40x30');
    expect(await widths('#preview img')).toEqual([40]);
  });

  it('pastes into the rich-text editor too, which shows both pictures from the document folder', async () => {
    await copyPicture();
    await app.driver.findElement(By.css('#mode-select option[value="wysiwyg"]')).click();
    await sleep(500);
    expect(await widths('#milkdown img:not(.ProseMirror-separator)')).toEqual([40]);
    await js(app.driver, `
      const editor = document.querySelector('#milkdown .ProseMirror');
      editor.focus();
      const range = document.createRange();
      range.selectNodeContents(editor);
      range.collapse(false);
      getSelection().removeAllRanges();
      getSelection().addRange(range);`);
    await chord(app.driver, Key.CONTROL, 'v');
    await waitForState(app.driver, (s) => s.status.startsWith('已粘贴图片'));
    for (let i = 0; i < 50 && (await widths('#milkdown img:not(.ProseMirror-separator)')).length < 2; i++) await sleep(100);
    expect(await widths('#milkdown img:not(.ProseMirror-separator)')).toEqual([40, 40]);
    expect(pasted()).toHaveLength(2);
    // The change report writes the editor's Markdown back into the source text.
    const state = await waitForState(app.driver, (s) => [...s.source.matchAll(LINK)].length === 2);
    expect([...state.source.matchAll(LINK)].map((m) => m[1]).sort()).toEqual(pasted());
    await app.driver.findElement(By.css('#mode-select option[value="edit"]')).click();
  });

  it('links a picture dropped from below the document folder relatively', async () => {
    const inside = path.join(folder, '图 片', 'b (1).png');
    mkdirSync(path.dirname(inside));
    writeFileSync(inside, readFileSync(picture));
    await js(app.driver, 'window.velumenSource.edit(""); window.velumenSource.select(0)');
    const source = spawn(path.join(buildDir, 'tests/e2e/velumen-drag-source'), ['1300', '100', inside], {
      env: xenv(),
      stdio: ['ignore', 'pipe', 'inherit'],
    });
    try {
      await new Promise<void>((resolve, reject) => {
        source.stdout!.on('data', (c: Buffer) => c.toString().includes('ready') && resolve());
        source.on('exit', (code) => reject(new Error(`drag source exited with ${code}`)));
      });
      await run('xdotool', ['mousemove', '1400', '200', 'mousedown', '1', 'sleep', '0.2', 'mousemove', '1390', '205',
        'sleep', '0.2', 'mousemove', '1100', '300', 'sleep', '0.3', 'mousemove', '300', '300', 'sleep', '0.3',
        'mousemove', '310', '310', 'sleep', '0.3', 'mouseup', '1', 'sleep', '0.5'], xenv());
    } finally {
      source.kill();
    }
    const state = await waitForState(app.driver, (s) => s.source !== '');
    expect(state.source).toBe('![b (1).png](图%20片/b%20%281%29.png)');
    expect(await widths('#preview img')).toEqual([40]);
  });

  it('says why nothing was pasted when the clipboard holds a picture the engine cannot read', async () => {
    // The engine reads pictures from the clipboard as PNG only; a program offering only JPEG
    // reaches the page as an item without a type.
    const jpeg = path.join(profile.home, 'blue.jpg');
    await run('convert', ['-size', '24x16', 'xc:#2040d0', jpeg], process.env);
    await copyPicture(jpeg, 'image/jpeg');
    await js(app.driver, 'window.velumenSource.edit("")');
    const before = pasted();
    await app.driver.findElement(By.id('source')).click();
    await chord(app.driver, Key.CONTROL, 'v');
    const state = await waitForState(app.driver, (s) => s.status.startsWith('未粘贴'));
    expect(state.status).toBe('未粘贴：剪贴板中的内容无法读取，这里只能粘贴文字和 PNG 图片');
    expect(state.source).toBe('');
    expect(pasted()).toEqual(before);
  });

  it('asks an untitled document for its file first, and says why nothing was pasted when that is cancelled', async () => {
    await copyPicture();
    const known = await mainWindows(app);
    await chord(app.driver, Key.CONTROL, 'n');
    await waitForState(app.driver, (s) => s.tabs.at(-1) === '*未命名.md');
    await app.driver.findElement(By.id('source')).click();
    await chord(app.driver, Key.CONTROL, 'v');
    const chooser = await waitForChooser(app, known);
    await run('xdotool', ['windowfocus', '--sync', chooser], xenv());
    await sleep(500);
    await cancelChooser(app, chooser);
    const state = await waitForState(app.driver, (s) => s.status.startsWith('未粘贴图片'));
    expect(state.status).toBe('未粘贴图片：文档尚未保存，图片要存放在文档旁边，请先选择文档的保存位置');
    expect(state.source).toBe('');
    expect(pasted()).toHaveLength(2);
  });

  it('pastes into an untitled document once the dialog has given it a file, and names what stood in the way', async () => {
    await copyPicture();
    const file = path.join(folder, '新文档.md');
    // A file where the pictures' folder would go.
    writeFileSync(path.join(folder, '新文档.assets'), 'mine');
    const paste = async () => {
      const known = await mainWindows(app);
      await chord(app.driver, Key.CONTROL, 'v');
      return known;
    };
    const chooser = await waitForChooser(app, await paste());
    await run('xdotool', ['windowfocus', '--sync', chooser], xenv());
    await sleep(500);
    await chooseInChooser(app, chooser, file, false);
    let state = await waitForState(app.driver, (s) => s.status.startsWith('粘贴图片失败'));
    expect(state.status).toBe('粘贴图片失败：「新文档.assets」已存在，但不是文件夹');
    expect(state.tabs.at(-1)).toBe('*新文档.md');
    expect(readFileSync(path.join(folder, '新文档.assets'), 'utf8')).toBe('mine');
    rmSync(path.join(folder, '新文档.assets'));
    await paste();
    state = await waitForState(app.driver, (s) => s.status.startsWith('已粘贴图片'));
    const [name] = readdirSync(path.join(folder, '新文档.assets'));
    expect(state.source).toBe(`![](新文档.assets/${name})`);
    expect(await widths('#preview img')).toEqual([40]);
  });
});
