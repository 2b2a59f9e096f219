// Another program rewrites the open file: the conflict dialog, and both of its answers.
import { mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { launch, newProfile, run, type App, type Profile } from './app';
import { click, mainWindows, openThroughChooser, pageState, waitForState, type PageState } from './files';

const sleep = (ms: number) => new Promise((r) => setTimeout(r, ms));

describe('a file changed by another program', () => {
  let profile: Profile;
  let app: App;
  let file: string;

  beforeAll(async () => {
    profile = newProfile();
    const folder = path.join(profile.home, 'docs');
    mkdirSync(folder);
    file = path.join(folder, 'watched.md');
    writeFileSync(file, 'line one');
    app = await launch(profile);
    await openThroughChooser(app, file);
    await waitForState(app.driver, (s) => s.status.startsWith('已打开'));
  });
  afterAll(async () => {
    await app?.quit();
    profile?.dispose();
  });

  const env = () => ({ ...process.env, DISPLAY: app.display });

  /** Real key presses into the program's window, with the source pane focused. */
  async function typeWithKeyboard(text: string): Promise<void> {
    await app.driver.executeScript(`document.getElementById('source').focus()`);
    const [main] = await mainWindows(app);
    await run('xdotool', ['windowfocus', '--sync', main], env());
    await run('xdotool', ['type', '--delay', '30', text], env());
    await sleep(300);
  }

  /** Rewrites the file from a separate process and times how long until the dialog shows. */
  async function rewriteAndWait(text: string): Promise<{ state: PageState; ms: number }> {
    const start = Date.now();
    await run('sh', ['-c', 'printf "%s" "$1" > "$2"', 'sh', text, file], process.env);
    const state = await waitForState(app.driver, (s) => s.conflictShown, 8000);
    return { state, ms: Date.now() - start };
  }

  it('shows the dialog within about 2 s and the source pane takes no typing', async () => {
    // Typing reaches the pane while there is no conflict, and autosave writes it.
    await typeWithKeyboard(' two');
    expect((await pageState(app.driver)).source).toBe('line one two');
    await waitForState(app.driver, (s) => s.status.startsWith('已自动保存'), 5000);
    await sleep(500);

    const { state, ms } = await rewriteAndWait('changed outside, longer');
    console.log(`conflict dialog shown ${ms} ms after the external write`);
    expect(state).toMatchObject({
      conflictShown: true,
      readOnly: true,
      status: '检测到文件在外部被修改，请选择以哪边为准',
    });
    expect(ms).toBeLessThan(4500);
    expect(await app.driver.executeScript(`return document.getElementById('conflict-filename').textContent`)).toBe('watched.md');
    await typeWithKeyboard('zzz');
    expect((await pageState(app.driver)).source).toBe('line one two');
  });

  it('keeps the editor text on "保留我的内容": unsaved, the file untouched, no second dialog', async () => {
    await click(app.driver, 'conflict-keep');
    const state = await waitForState(app.driver, (s) => !s.conflictShown && s.status.startsWith('已保留'));
    expect(state).toMatchObject({
      source: 'line one two',
      tabs: ['*watched.md●'],
      readOnly: false,
      status: '已保留编辑器内容（未保存，保存时将覆盖外部更改）',
    });
    await sleep(4500);
    expect((await pageState(app.driver)).conflictShown).toBe(false);
    expect(readFileSync(file, 'utf8')).toBe('changed outside, longer');
  });

  it('loads the file on "加载外部更改": its text, clean', async () => {
    const { state: asked } = await rewriteAndWait('second outside\nversion');
    expect(asked.conflictShown).toBe(true);
    await click(app.driver, 'conflict-reload');
    const state = await waitForState(app.driver, (s) => !s.conflictShown && s.status === '已加载外部更改');
    expect(state).toMatchObject({ source: 'second outside\nversion', tabs: ['*watched.md'], readOnly: false });
    await sleep(4500);
    expect((await pageState(app.driver)).conflictShown).toBe(false);
  });
});
