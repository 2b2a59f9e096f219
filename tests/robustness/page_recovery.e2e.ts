// The page's process dies under the window (a crash, the engine's memory limit, the system's
// out-of-memory killer): the program loads its page again, the tab cache brings every tab back,
// and the status line says what happened.
import { readFileSync } from 'node:fs';
import { describe, expect, it } from 'vitest';
import type { WebDriver } from 'selenium-webdriver';
import { attachAgain, closeWindow, descendantPids, launch, newProfile, programPid, type App, type Attached } from '../e2e/app';
import { click, pageState, typeInSource } from '../e2e/files';

const RECOVERED = '页面进程意外退出，已重新载入；标签页已从缓存恢复';
const sleep = (ms: number) => new Promise((r) => setTimeout(r, ms));

/** The engine's page processes among the program's descendants. */
async function pageProcesses(app: App): Promise<number[]> {
  const program = await programPid(app);
  if (!program) throw new Error('the program is not running');
  const command = (pid: number) => {
    try {
      return readFileSync(`/proc/${pid}/cmdline`, 'utf8');
    } catch {
      return '';
    }
  };
  return (await descendantPids(program)).filter((pid) => command(pid).includes('WebKitWebProcess'));
}

/**
 * The session to go on with once the page is back: the engine deletes a session whose page's
 * process died, so a second driver attaches to the running program.
 */
async function sessionAfterCrash(app: App, limitMs: number): Promise<Attached> {
  const until = Date.now() + limitMs;
  while (Date.now() < until) {
    try {
      await app.driver.executeScript('return 1');
    } catch (error) {
      if ((error as Error).name === 'NoSuchSessionError') return attachAgain(app);
    }
    await sleep(200);
  }
  throw new Error('the first session outlived the page');
}

/** Waits for the page's own script and a status line that reads `status`. */
async function waitForStatus(driver: WebDriver, status: string, limitMs: number): Promise<void> {
  const until = Date.now() + limitMs;
  let last = '';
  while (Date.now() < until) {
    try {
      last = await driver.executeScript<string>(`return window.velumenSource ? document.getElementById('status').textContent : ''`);
      if (last === status) return;
    } catch (error) {
      last = String(error);
    }
    await sleep(200);
  }
  throw new Error(`the page did not come back; last seen: ${last}`);
}

async function tabTexts(driver: WebDriver): Promise<string[]> {
  const { tabs } = await pageState(driver);
  const texts: string[] = [];
  for (let i = 0; i < tabs.length; i++) {
    await driver.executeScript(`document.querySelectorAll('#tabs .tab')[arguments[0]].click()`, i);
    texts.push(await driver.executeScript<string>('return window.velumenSource.text()'));
  }
  return texts;
}

/** Kills the page's processes, as a crash or the system's out-of-memory killer does. */
async function killPage(app: App): Promise<number[]> {
  const killed = await pageProcesses(app);
  expect(killed.length).toBeGreaterThan(0);
  for (const pid of killed) process.kill(pid, 'SIGKILL');
  return killed;
}

/** Makes the page take memory until the engine ends its process at the program's limit. */
async function exhaustMemory(app: App): Promise<number[]> {
  const before = await pageProcesses(app);
  await app.driver.executeScript(`
    window.hoard = [];
    const grow = () => {
      for (let i = 0; i < 4; i++) window.hoard.push(new Uint8Array(64 * 1024 * 1024).fill(1));
      setTimeout(grow, 20);
    };
    grow();`);
  return before;
}

describe('a page process that dies', () => {
  it.each([
    ['is killed', killPage, 'it crashed'],
    ['runs past the memory limit', exhaustMemory, 'it exceeded its memory limit'],
  ])('(%s) is followed by the page again, with every tab and its text from the cache, and says so', async (_, end, reason) => {
    const profile = newProfile();
    const app = await launch(profile);
    let attached: Attached | undefined;
    let closed = false;
    try {
      await typeInSource(app.driver, 'typed before the crash');
      await click(app.driver, 'btn-new-tab');
      const before = await pageState(app.driver);
      expect(before.tabs).toEqual(['未命名.md●', '*未命名.md']);
      // Well past the cache's write, which comes within 300 ms of an edit.
      await sleep(1000);

      const ended = await end(app);
      // The engine measures the page's memory every few seconds.
      attached = await sessionAfterCrash(app, 60_000);
      const { driver } = attached;
      await waitForStatus(driver, RECOVERED, 30_000);
      expect(app.log()).toContain(`the page's process ended (${reason})`);
      const after = await pageState(driver);
      expect(after.tabs).toEqual(before.tabs);
      expect(after.status).toBe(RECOVERED);
      // A page process of its own: the old one is gone.
      const now = await pageProcesses(app);
      expect(now.length).toBeGreaterThan(0);
      expect(now.some((pid) => ended.includes(pid))).toBe(false);
      expect(await tabTexts(driver)).toEqual(['typed before the crash', '']);

      // The window is alive again: typing reaches the page.
      await typeInSource(driver, ' and after');
      expect(await driver.executeScript<string>('return window.velumenSource.text()')).toBe(' and after');
      await closeWindow(app);
      closed = true;
    } catch (error) {
      console.log(app.log());
      throw error;
    } finally {
      attached?.stop();
      // Closing the window stopped the first driver too.
      if (!closed) await app.quit();
      profile.dispose();
    }
  }, 150_000);
});
