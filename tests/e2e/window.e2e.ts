// The real window: its title and size, the page's elements and texts, the bridge, the profile.
import { describe, expect, it } from 'vitest';
import { inPage, launch, newProfile, run, withApp } from './app';

describe('main window', () => {
  const app = withApp();

  it('opens one window titled "velumen lite" at 1200 × 800 that may not shrink below 800 × 600', async () => {
    const env = { ...process.env, DISPLAY: app.display };
    const ids = (await run('xdotool', ['search', '--onlyvisible', '--name', '^velumen lite$'], env)).trim().split('\n');
    expect(ids).toHaveLength(1);
    const geometry = await run('xdotool', ['getwindowgeometry', ids[0]], env);
    expect(geometry).toMatch(/Geometry: 1200x800/);
    const hints = await run('xprop', ['-id', ids[0], 'WM_NORMAL_HINTS'], env);
    expect(hints).toMatch(/minimum size: 800 by 600/);
    const inner = await app.driver.executeScript<number[]>('return [window.innerWidth, window.innerHeight]');
    expect(inner).toEqual([1200, 800]);
    expect(await app.driver.getTitle()).toBe('scrivlet');
  });

  it('marks its window once the page has drawn its first document, for scripts that wait for it', async () => {
    const env = { ...process.env, DISPLAY: app.display };
    const [id] = (await run('xdotool', ['search', '--onlyvisible', '--name', '^velumen lite$'], env)).trim().split('\n');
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
