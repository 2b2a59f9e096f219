// The profile's disk while a document is edited. The engine keeps local storage in an SQLite
// database whose write-ahead log it does not fold back while the program runs, so every value
// written there stays on disk until the next start: writing a 1 MB cache on each edit grew it by
// 0.6-2 MiB an edit, and even a small one by two pages. The cache goes to the host's file instead,
// which each write replaces. Over 200 edits local storage's files must grow by less than twice
// the document (the cache is about its size), and a kill a second after the last edit loses nothing.
import { readdirSync, statSync } from 'node:fs';
import path from 'node:path';
import { describe, expect, it } from 'vitest';
import type { WebDriver } from 'selenium-webdriver';
import { launch, newProfile, programKiller, type Profile } from '../e2e/app';
import { setSource } from '../e2e/page';

const sleep = (ms: number) => new Promise((r) => setTimeout(r, ms));

/** About `size` bytes of Markdown in Chinese and English lines, each different. */
function documentOf(size: number): string {
  const lines: string[] = [];
  let bytes = 0;
  for (let i = 0; bytes < size; i++) {
    const line = i % 40 === 0 ? `## 第 ${i} 节 Section ${i}` : `${i}. 春眠不觉晓，处处闻啼鸟。The quick brown fox jumps over the lazy dog ${i}.`;
    lines.push(line);
    bytes += Buffer.byteLength(line) + 1;
  }
  return lines.join('\n');
}

function bytesUnder(folder: string): number {
  let total = 0;
  for (const entry of readdirSync(folder, { withFileTypes: true })) {
    const full = path.join(folder, entry.name);
    total += entry.isDirectory() ? bytesUnder(full) : statSync(full).size;
  }
  return total;
}

const localStorageFolder = (profile: Profile) => path.join(profile.home, 'data', 'org.velumen.lite', 'localstorage');

/** Types `text` at `at` as the pane takes typing; answers the text the document then holds. */
async function typeAt(driver: WebDriver, text: string, at: number, before: string): Promise<string> {
  await driver.executeScript(
    `window.velumenSource.select(arguments[1], arguments[1]);
     document.execCommand('insertText', false, arguments[0]);`,
    text,
    at,
  );
  return before.slice(0, at) + text + before.slice(at);
}

describe('a document edited many times', () => {
  it.each([
    ['a megabyte', 1_000_000],
    ['ten kilobytes', 10_000],
  ])('of %s keeps local storage small, and a kill a second after the last edit loses nothing', async (_, size) => {
    const profile = newProfile();
    try {
      const app = await launch(profile);
      let text = documentOf(size);
      const documentBytes = Buffer.byteLength(text);
      await setSource(app.driver, text);
      await sleep(1000);
      const before = bytesUnder(localStorageFolder(profile));
      for (let i = 0; i < 200; i++) {
        // Spread over the document; each edit after the cache's write for the one before.
        text = await typeAt(app.driver, 'x', Math.floor(((i * 7919) % 1000) / 1000 * text.length), text);
        await sleep(150);
      }
      const kill = await programKiller(app, true);
      text = await typeAt(app.driver, '最后', text.length, text);
      await sleep(1000);
      // Measured while the program still runs: the log is folded only at the next start.
      const grown = bytesUnder(localStorageFolder(profile)) - before;
      expect(await app.driver.executeScript<string>('return window.velumenSource.text()')).toBe(text);
      await kill();
      console.log(`local storage grew by ${grown} bytes over 200 edits of ${documentBytes} bytes`);
      expect(grown).toBeLessThan(2 * documentBytes);

      const again = await launch(profile, {}, 60_000);
      try {
        await again.driver.wait(() => again.driver.executeScript<boolean>('return !!window.velumenSource'), 60_000);
        const restored = await again.driver.executeScript<string>('return window.velumenSource.text()');
        // Compared by length first: a failure should not print a megabyte.
        expect(restored.length).toBe(text.length);
        expect(restored === text).toBe(true);
      } finally {
        await again.quit();
      }
    } finally {
      profile.dispose();
    }
  }, 300_000);
});
