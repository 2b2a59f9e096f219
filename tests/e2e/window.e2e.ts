// The real window: its title and size, the page's elements and texts, the bridge, the profile.
import { describe, expect, it } from 'vitest';
import { spawn } from 'node:child_process';
import { mkdtempSync, readdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { closeWindow, inPage, launch, mainWindowId, newProfile, run, withApp } from './app';
import { ensureDisplay } from './display';
import { typeInSource } from './files';

const sleep = (ms: number) => new Promise((r) => setTimeout(r, ms));
const chinese = { LANG: 'zh_CN.UTF-8', LC_ALL: 'zh_CN.UTF-8', GTK_IM_MODULE: 'gtk-im-context-simple' };

async function windowName(display: string): Promise<string> {
  const env = { ...process.env, DISPLAY: display };
  return (await run('xdotool', ['getwindowname', await mainWindowId(display)], env)).trim();
}

/** The main window's name once it is `expected`, or the last one seen after a while. */
async function windowNameBecoming(display: string, expected: string): Promise<string> {
  let name = '';
  for (let i = 0; i < 50 && name !== expected; i++) {
    name = await windowName(display).catch(() => '');
    if (name !== expected) await sleep(100);
  }
  return name;
}

describe('main window', () => {
  const app = withApp();

  it('opens one window named after its document at 1200 × 800 that may not shrink below 800 × 600', async () => {
    const env = { ...process.env, DISPLAY: app.display };
    const ids = [await mainWindowId(app.display)];
    expect(await windowName(app.display)).toBe('未命名.md - velumen lite');
    const geometry = await run('xdotool', ['getwindowgeometry', ids[0]], env);
    expect(geometry).toMatch(/Geometry: 1200x800/);
    const hints = await run('xprop', ['-id', ids[0], 'WM_NORMAL_HINTS'], env);
    expect(hints).toMatch(/minimum size: 800 by 600/);
    const inner = await app.driver.executeScript<number[]>('return [window.innerWidth, window.innerHeight]');
    expect(inner).toEqual([1200, 800]);
  });

  it('marks its window once the page has drawn its first document, for scripts that wait for it', async () => {
    const env = { ...process.env, DISPLAY: app.display };
    const id = await mainWindowId(app.display);
    let mark = '';
    for (let i = 0; i < 100 && !mark.includes('"shown"'); i++) {
      mark = await run('xprop', ['-id', id, '_VELUMEN_PAGE'], env);
      await new Promise((r) => setTimeout(r, 100));
    }
    expect(mark.trim()).toBe('_VELUMEN_PAGE(UTF8_STRING) = "shown"');
  });

  it('shows the page with its fixed elements and initial texts', async () => {
    const facts = await app.driver.executeScript<Record<string, unknown>>(`
      const text = (id) => document.getElementById(id)?.textContent;
      const title = (id) => document.getElementById(id)?.getAttribute('title');
      const hidden = (id) => document.getElementById(id)?.classList.contains('hidden');
      return {
        lang: document.documentElement.lang,
        open: [text('btn-open'), title('btn-open')],
        saveAs: [text('btn-save-as'), title('btn-save-as')],
        newTab: [text('btn-new-tab'), title('btn-new-tab')],
        zenExit: [text('btn-zen-exit'), title('btn-zen-exit')],
        encoding: [text('save-encoding'), title('save-encoding')],
        modes: [...document.querySelectorAll('#mode-select option')].map((o) => o.value + ':' + o.textContent),
        themes: [...document.querySelectorAll('#theme-select option')].map((o) => o.value + ':' + o.textContent),
        placeholder: document.querySelector('#source .cm-placeholder')?.textContent,
        hiddenAtStart: ['findbar', 'replace-input', 'replace-one', 'replace-all', 'syntax-panel',
          'conflict-modal', 'confirm-modal', 'settings-modal', 'recent-modal'].filter(hidden).length,
        toolbarLabelWidth: document.getElementById('btn-open').getBoundingClientRect().width,
      };`);
    expect(facts).toMatchObject({
      lang: 'zh-CN',
      open: ['打开', '打开 (Ctrl+O)'],
      saveAs: ['另存为', '另存为 (Ctrl+Shift+S)'],
      newTab: ['＋', '新建标签 (Ctrl+N)'],
      zenExit: ['退出专注', '退出专注模式 (F11)'],
      encoding: ['UTF-8', '保存编码'],
      modes: ['split:双栏', 'edit:编辑', 'wysiwyg:所见即所得', 'preview:预览'],
      themes: ['light:白天', 'dark:黑夜', 'eye:护眼', 'code:代码', 'dos:复古'],
      placeholder: '在此输入 Markdown…',
      hiddenAtStart: 9,
    });
    // The zen exit button is displayed only in zen mode.
    expect(await app.driver.executeScript('return getComputedStyle(document.getElementById("btn-zen-exit")).display')).toBe('none');
  });

  it('answers a command call and rejects bad ones with their error texts', async () => {
    const stat = await inPage<{ ok?: unknown }>(
      app.driver,
      `return velumenHost.callCommand('file_stat', { path: '/no/such/file.md' });`,
    );
    expect(stat.ok).toEqual({ exists: false, mtime_ms: 0, len: 0 });
    const unknown = await inPage<{ err?: string }>(app.driver, `return velumenHost.callCommand('no_such_command', {});`);
    expect(unknown.err).toBe('command no_such_command not found');
    const badArgs = await inPage<{ err?: string }>(app.driver, `return velumenHost.callCommand('open_by_path', {});`);
    expect(badArgs.err).toMatch(/`path`.*`open_by_path`/);
    const wrongType = await inPage<{ err?: string }>(app.driver, `return velumenHost.callCommand('read_file', { path: 7 });`);
    expect(wrongType.err).toMatch(/`path`.*`read_file`.*number/);
  });

  it('keeps the view on its own page when asked to go elsewhere', async () => {
    const before = await app.driver.getCurrentUrl();
    await app.driver.executeScript(`location.href = 'file:///etc/hostname';`);
    await new Promise((r) => setTimeout(r, 500));
    expect(await app.driver.getCurrentUrl()).toBe(before);
  });
});

describe('profile', () => {
  it('keeps local storage across a restart', async () => {
    const profile = newProfile();
    try {
      const first = await launch(profile);
      await first.driver.executeScript(`localStorage.setItem('scrivlet-e2e', '保存 ✓')`);
      await first.quit();
      const second = await launch(profile);
      expect(await second.driver.executeScript(`return localStorage.getItem('scrivlet-e2e')`)).toBe('保存 ✓');
      await second.quit();
    } finally {
      profile.dispose();
    }
  });
});

describe('the window as a desktop keeps it', () => {
  it('names the active document and its unsaved mark, then the program', async () => {
    const profile = newProfile();
    try {
      const file = path.join(profile.home, '周报.md');
      writeFileSync(file, '正文');
      // A file named at start opens in its tab.
      const app = await launch(profile, chinese, undefined, undefined, { args: [file] });
      try {
        expect(await windowNameBecoming(app.display, '周报.md - velumen lite')).toBe('周报.md - velumen lite');
        await typeInSource(app.driver, '草稿');
        expect(await windowNameBecoming(app.display, '周报.md ● - velumen lite')).toBe('周报.md ● - velumen lite');
      } finally {
        await app.quit();
      }
    } finally {
      profile.dispose();
    }
  });

  it('comes back at the size and place it was left at', async () => {
    const profile = newProfile();
    try {
      const first = await launch(profile, chinese);
      const env = { ...process.env, DISPLAY: first.display };
      const id = await mainWindowId(first.display);
      await run('xdotool', ['windowsize', '--sync', id, '1000', '700'], env);
      await run('xdotool', ['windowmove', '--sync', id, '120', '80'], env);
      await sleep(800);
      await closeWindow(first);
      const second = await launch(profile, chinese);
      try {
        const geometry = await run('xdotool', ['getwindowgeometry', await mainWindowId(second.display)], env);
        expect(geometry).toMatch(/Position: 120,80/);
        expect(geometry).toMatch(/Geometry: 1000x700/);
        expect(await second.driver.executeScript('return [window.innerWidth, window.innerHeight]')).toEqual([1000, 700]);
      } finally {
        await second.quit();
      }
    } finally {
      profile.dispose();
    }
  });

  // Only a window manager maximises a window: this one runs on the test display for this test
  // alone, so the other tests keep a display without one.
  it('comes back maximised under a window manager, and at its earlier size once unmaximised', async () => {
    const profile = newProfile();
    const managerHome = mkdtempSync(path.join(tmpdir(), 'velumen-wm-'));
    const env = { ...process.env, DISPLAY: await ensureDisplay(), HOME: managerHome };
    const manager = spawn('openbox', ['--sm-disable'], { env, stdio: 'ignore' });
    const state = async (id: string) => (await run('xprop', ['-id', id, '_NET_WM_STATE'], env)).trim();
    const until = async (check: () => Promise<boolean>) => {
      for (let i = 0; i < 50 && !(await check()); i++) await sleep(100);
    };
    try {
      await until(async () => (await run('xprop', ['-root', '_NET_SUPPORTING_WM_CHECK'], env).catch(() => '')).includes('window id'));
      const first = await launch(profile, chinese);
      try {
        const id = await mainWindowId(first.display);
        await run('wmctrl', ['-i', '-r', id, '-b', 'add,maximized_vert,maximized_horz'], env);
        await until(async () => (await state(id)).includes('_NET_WM_STATE_MAXIMIZED_HORZ'));
        await until(async () => (await first.driver.executeScript<number>('return screen.width - window.innerWidth')) === 0);
        expect(await first.driver.executeScript<number>('return screen.width - window.innerWidth')).toBe(0);
        await sleep(800);
        await closeWindow(first);
      } catch (error) {
        await first.quit();
        throw error;
      }
      // The program's own record: maximised, over the size it had before.
      const folder = path.join(profile.home, 'data');
      const kept = readdirSync(folder, { recursive: true, encoding: 'utf8' }).find((name) => name.endsWith('window-geometry'));
      expect(readFileSync(path.join(folder, kept!), 'utf8')).toMatch(/^width=1200\nheight=800\n(x=-?\d+\ny=-?\d+\n)?maximised=1\n$/);

      const second = await launch(profile, chinese);
      try {
        const again = await mainWindowId(second.display);
        await until(async () => (await state(again)).includes('_NET_WM_STATE_MAXIMIZED_HORZ'));
        expect(await state(again)).toMatch(/_NET_WM_STATE_MAXIMIZED_VERT/);
        expect(await state(again)).toMatch(/_NET_WM_STATE_MAXIMIZED_HORZ/);
        await until(async () => (await second.driver.executeScript<number>('return screen.width - window.innerWidth')) === 0);
        expect(await second.driver.executeScript<number>('return screen.width - window.innerWidth')).toBe(0);
        await run('wmctrl', ['-i', '-r', again, '-b', 'remove,maximized_vert,maximized_horz'], env);
        await until(async () => !(await state(again)).includes('MAXIMIZED'));
        await sleep(500);
        expect(await second.driver.executeScript('return [window.innerWidth, window.innerHeight]')).toEqual([1200, 800]);
      } finally {
        await second.quit();
      }
    } finally {
      manager.kill();
      await new Promise((r) => (manager.exitCode !== null ? r(null) : manager.on('exit', r)));
      rmSync(managerHome, { recursive: true, force: true });
      profile.dispose();
    }
  });
});
