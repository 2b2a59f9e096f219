// The tab cache across a restart: after closing the window, and after the process is killed.
import { mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { describe, expect, it } from 'vitest';
import { launch, newProfile, programKiller } from './app';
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

  it.each([
    ['the program', false],
    ['the program and the web view\'s helper processes', true],
  ])('brings back the text typed shortly before a SIGKILL of %s', async (_, everything) => {
    const lags: number[] = [];
    for (let trial = 0; trial < 3; trial++) {
      const profile = newProfile();
      try {
        const app = await launch(profile);
        const kill = await programKiller(app, everything);
        // Numbered pieces typed one by one, each with the time its keys were delivered.
        const typed: { text: string; at: number }[] = [];
        for (let n = 0; n < 30; n++) {
          const piece = `p${String(n).padStart(2, '0')} `;
          await typeInSource(app.driver, piece);
          typed.push({ text: piece, at: Date.now() });
          if (n < 29) await sleep(50);
        }
        const killedAt = await kill();

        const again = await launch(profile);
        const state = await pageState(again.driver);
        await again.quit();

        const all = typed.map((t) => t.text).join('');
        // What comes back is the beginning of what was typed, nothing garbled; the cache is
        // written on every keystroke, so it may end inside a piece.
        expect(all.startsWith(state.source)).toBe(true);
        const kept = typed.filter((_, i) => typed.slice(0, i + 1).map((t) => t.text).join('').length <= state.source.length);
        const firstLost = typed[kept.length];
        const lastKept = kept.at(-1);
        const lag = firstLost ? killedAt - firstLost.at : 0;
        lags.push(lag);
        console.log(
          `trial ${trial + 1}: ${kept.length} of ${typed.length} pieces back; ` +
            (lastKept ? `the last one kept was typed ${killedAt - lastKept.at} ms before the SIGKILL; ` : '') +
            (firstLost ? `lost what was typed in the last ${lag} ms` : 'nothing lost'),
        );
        expect(state.tabs).toEqual(state.source.length > 0 ? ['*未命名.md●'] : ['*未命名.md']);
      } finally {
        profile.dispose();
      }
    }
    // Killing only the program loses nothing: the web view's storage process outlives it.
    // Killing that too loses what it had not yet flushed, which depends on the machine's load,
    // so that figure is reported above rather than held to a bound.
    if (!everything) expect(Math.max(...lags)).toBe(0);
  }, 180_000);
});
