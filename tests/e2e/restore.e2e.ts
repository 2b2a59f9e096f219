// The tab cache across a restart: after closing the window, and after the processes are killed.
import { mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { describe, expect, it } from 'vitest';
import { Key } from 'selenium-webdriver';
import { closeWindow, launch, newProfile, programKiller, type App } from './app';
import { click, openThroughChooser, pageState, typeInSource, waitForState } from './files';

const sleep = (ms: number) => new Promise((r) => setTimeout(r, ms));

describe('restart', () => {
  it('brings back every tab, its text, its unsaved mark and the active tab after the window is closed', async () => {
    const profile = newProfile();
    try {
      const folder = path.join(profile.home, 'docs');
      mkdirSync(folder);
      const file = path.join(folder, 'f.md');
      writeFileSync(file, 'file text');

      const first = await launch(profile);
      await typeInSource(first.driver, 'first draft');
      await openThroughChooser(first, file);
      await waitForState(first.driver, (s) => s.status.startsWith('已打开'));
      await typeInSource(first.driver, ' edited');
      // A new tab within 1.5 s: the countdown then finds a document without a file, and saves nothing.
      await click(first.driver, 'btn-new-tab');
      await typeInSource(first.driver, 'third');
      await first.driver.executeScript(`document.querySelector('#tabs .tab').click()`);
      const before = await pageState(first.driver);
      expect(before.tabs).toEqual(['*未命名.md●', 'f.md●', '未命名.md●']);
      await first.quit();

      const second = await launch(profile);
      try {
        const state = await pageState(second.driver);
        expect(state).toMatchObject({
          tabs: before.tabs,
          source: 'first draft',
          filename: '未命名.md',
          status: '已恢复上次未保存的内容',
        });
        await second.driver.executeScript(`document.querySelectorAll('#tabs .tab')[1].click()`);
        expect(await pageState(second.driver)).toMatchObject({ source: 'file text edited', filename: 'f.md' });
        await second.driver.executeScript(`document.querySelectorAll('#tabs .tab')[2].click()`);
        expect((await pageState(second.driver)).source).toBe('third');
        // Nothing armed autosave: the file keeps its text until the user saves or edits.
        await sleep(2000);
        expect(readFileSync(file, 'utf8')).toBe('file text');
      } finally {
        await second.quit();
      }
    } finally {
      profile.dispose();
    }
  });

  // Numbered pieces, a line break among them, typed key by key with short pauses as a user types.
  async function typePieces(app: App): Promise<string> {
    let typed = '';
    for (let n = 0; n < 20; n++) {
      const piece = n === 10 ? Key.ENTER : `p${String(n).padStart(2, '0')}; `;
      await typeInSource(app.driver, piece);
      typed += n === 10 ? '\n' : piece;
      await sleep(30);
    }
    return typed;
  }

  it('brings back every character typed a second before the program and its helper processes are killed', async () => {
    for (let trial = 0; trial < 2; trial++) {
      const profile = newProfile();
      try {
        const app = await launch(profile);
        const kill = await programKiller(app, true);
        const typed = await typePieces(app);
        await sleep(1000);
        await kill();

        const again = await launch(profile);
        const state = await pageState(again.driver);
        await again.quit();
        expect(state.source).toBe(typed);
        expect(state.tabs).toEqual(['*未命名.md●']);
      } finally {
        profile.dispose();
      }
    }
  }, 180_000);

  it('brings back every character typed just before the window is closed, and closes without asking', async () => {
    const profile = newProfile();
    try {
      const app = await launch(profile);
      await typeInSource(app.driver, 'saved');
      await sleep(1000);
      // Typed and closed at once: the write that typing asked for has not come yet.
      const typed = await typePieces(app);
      const took = await closeWindow(app);
      console.log(`the program ended ${took} ms after its window was asked to close`);

      const again = await launch(profile);
      const state = await pageState(again.driver);
      await again.quit();
      expect(state.source).toBe('saved' + typed);
      expect(state.status).toBe('已恢复上次未保存的内容');
    } finally {
      profile.dispose();
    }
  }, 120_000);
});
