// A tab cache larger than local storage allows: three tabs of a million Chinese characters (6 MB
// to the engine, which counts two bytes per character) and a small tab typed into. Every tab must
// come back whole after the window is closed, and after the whole process tree is killed.
import { existsSync, readFileSync } from 'node:fs';
import path from 'node:path';
import { describe, expect, it } from 'vitest';
import type { WebDriver } from 'selenium-webdriver';
import { closeWindow, launch, newProfile, programKiller, type App, type Profile } from '../e2e/app';
import { click, pageState, typeInSource } from '../e2e/files';
import { setSource } from '../e2e/page';

const NOTICE = '标签页缓存超出浏览器存储上限，未保存的内容已另存到程序数据文件夹';
const sleep = (ms: number) => new Promise((r) => setTimeout(r, ms));

/** About a million characters of Chinese prose in lines, different for each seed. */
function bigChinese(seed: string): string {
  const line = `${seed}：春眠不觉晓，处处闻啼鸟。夜来风雨声，花落知多少。床前明月光，疑是地上霜。\n`;
  return line.repeat(Math.ceil(1_000_000 / line.length));
}

const overflowFile = (profile: Profile) => path.join(profile.home, 'data', 'org.velumen.lite', 'tab-cache-overflow.json');

/** Each tab's title and whole text, the active one marked, read by switching through them. */
async function everyTab(driver: WebDriver): Promise<{ tabs: string[]; texts: string[] }> {
  const { tabs } = await pageState(driver);
  const active = tabs.findIndex((t) => t.startsWith('*'));
  const texts: string[] = [];
  for (let i = 0; i < tabs.length; i++) {
    await driver.executeScript(`document.querySelectorAll('#tabs .tab')[arguments[0]].click()`, i);
    texts.push(await driver.executeScript<string>('return window.velumenSource.text()'));
  }
  await driver.executeScript(`document.querySelectorAll('#tabs .tab')[arguments[0]].click()`, active);
  return { tabs, texts };
}

/** Three big tabs put in as edits, then a small new tab typed into; the notice must have shown. */
async function fillBeyondTheLimit(app: App): Promise<string[]> {
  // Every text the status line shows, since typing replaces a message at once.
  await app.driver.executeScript(`
    window.statusShown = [];
    const status = document.getElementById('status');
    new MutationObserver(() => window.statusShown.push(status.textContent)).observe(status, { childList: true, characterData: true, subtree: true });`);
  const texts = ['甲', '乙', '丙'].map(bigChinese);
  for (const [i, text] of texts.entries()) {
    if (i > 0) await click(app.driver, 'btn-new-tab');
    await setSource(app.driver, text, text.length);
  }
  await click(app.driver, 'btn-new-tab');
  await typeInSource(app.driver, '小标签');
  const until = Date.now() + 30_000;
  const shown = () => app.driver.executeScript<string[]>('return window.statusShown');
  while (!(await shown()).includes(NOTICE) && Date.now() < until) await sleep(200);
  // Once, or once more when typing replaced it at once; not with every write of the file.
  const times = (await shown()).filter((text) => text === NOTICE).length;
  expect(times).toBeGreaterThanOrEqual(1);
  expect(times).toBeLessThanOrEqual(2);
  return [...texts, '小标签'];
}

/** Waits for the page to show `count` tabs; start-up may still be reading the cache's file. */
async function waitForTabs(driver: WebDriver, count: number): Promise<void> {
  await driver.wait(
    () => driver.executeScript<boolean>(`return !!window.velumenSource && document.querySelectorAll('#tabs .tab').length === arguments[0]`, count),
    60_000,
    `the page did not show ${count} tabs`,
  );
}

describe('a tab cache beyond the local-storage limit', () => {
  it('brings every tab back whole after the window is closed, and says where the rest went', async () => {
    const profile = newProfile();
    try {
      const first = await launch(profile);
      let typed: string[];
      try {
        typed = await fillBeyondTheLimit(first);
        // As the close button does: the driver's own quit may end the program before the
        // page has handed the cache's file to the host.
        await closeWindow(first);
      } catch (error) {
        console.log(first.log());
        await first.quit();
        throw error;
      }
      expect(existsSync(overflowFile(profile))).toBe(true);

      const second = await launch(profile, {}, 60_000);
      try {
        await waitForTabs(second.driver, 4);
        const { tabs, texts } = await everyTab(second.driver);
        expect(tabs).toEqual(['未命名.md●', '未命名.md●', '未命名.md●', '*未命名.md●']);
        // Compared piece by piece: a failure should not print three million characters.
        expect(texts.map((t) => t.length)).toEqual(typed.map((t) => t.length));
        expect(texts.every((t, i) => t === typed[i])).toBe(true);

        // Closing the big tabs: the file holds the small cache that is left, and local storage's
        // share holds it too.
        for (let i = 0; i < 3; i++) {
          await second.driver.executeScript(`document.querySelector('#tabs .tab .tab-close').click()`);
          // The close question: 不保存.
          await click(second.driver, 'close-discard');
        }
        await waitForTabs(second.driver, 1);
        const tabsInFile = () => (JSON.parse(readFileSync(overflowFile(profile), 'utf8')) as { tabs: unknown[] }).tabs.length;
        const until = Date.now() + 15_000;
        while (tabsInFile() !== 1 && Date.now() < until) await sleep(200);
        expect(tabsInFile()).toBe(1);
        const share = await second.driver.executeScript<string>(`return localStorage.getItem('scrivlet-cache')`);
        expect((JSON.parse(share) as { tabs: { content: string }[] }).tabs.map((t) => t.content)).toEqual([typed[3]]);
      } finally {
        await second.quit();
      }
    } finally {
      profile.dispose();
    }
  }, 240_000);

  it('brings every tab back whole when the whole process tree is killed a second after typing', async () => {
    const profile = newProfile();
    try {
      const first = await launch(profile);
      const kill = await programKiller(first, true);
      const typed = await fillBeyondTheLimit(first);
      let small = typed[3];
      for (const piece of ['，再写', '一些']) {
        await typeInSource(first.driver, piece);
        small += piece;
        await sleep(150);
      }
      // Stored for certain by now: the cache's file is written within a few seconds here.
      await sleep(4000);
      const beforeLastWords = small;
      await typeInSource(first.driver, '字。');
      small += '字。';
      await sleep(1000);
      await kill();

      const again = await launch(profile, {}, 60_000);
      try {
        await waitForTabs(again.driver, 4);
        const { texts } = await everyTab(again.driver);
        expect(texts.slice(0, 3).map((t) => t.length)).toEqual(typed.slice(0, 3).map((t) => t.length));
        expect(texts.slice(0, 3).every((t, i) => t === typed[i])).toBe(true);
        // An exact prefix of the typing, with at least everything typed before the pause. On a
        // loaded machine the file's write of megabytes may still be under way a second later.
        expect(small.startsWith(texts[3])).toBe(true);
        expect(texts[3].startsWith(beforeLastWords)).toBe(true);
        console.log(`killed 1 s after the last keystroke: ${small.length - texts[3].length} of the last 2 characters lost`);
      } finally {
        await again.quit();
      }
    } finally {
      profile.dispose();
    }
  }, 240_000);
});
