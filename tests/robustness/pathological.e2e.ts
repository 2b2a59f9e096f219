// Documents built to find the slow paths: each is put in, a character is typed inside its
// pathological part, and the page answers with the character in the source and in the preview.
// How long that takes is the benchmark's to measure (bench/pipeline/pathological.bench.ts).
import type { WebDriver } from 'selenium-webdriver';
import { describe, expect, it } from 'vitest';
import { ANCHOR, pathologicalDocuments, typingPlace } from '../../bench/pipeline/pathological';
import { withApp } from '../e2e/app';
import { typeInSource } from '../e2e/files';
import { setSource, sourceText } from '../e2e/page';

/** Whether `typed` is drawn in the preview within `ms`, scrolled to `ratio` of its range and then half a screen further each way by turns. */
async function shownInPreview(driver: WebDriver, ratio: number, typed: string, ms: number): Promise<boolean> {
  const until = Date.now() + ms;
  for (let step = 0; Date.now() < until; step = (step + 1) % 400) {
    const found = await driver.executeAsyncScript<boolean>(
      `const [ratio, step, typed, done] = arguments;
      const shown = () => document.getElementById('preview').innerHTML.includes(typed);
      if (shown()) return done(true);
      const pane = document.getElementById('preview').parentElement;
      const range = pane.scrollHeight - pane.clientHeight;
      const offset = (step % 2 ? 1 : -1) * Math.ceil(step / 2) * pane.clientHeight / 2;
      pane.scrollTop = Math.max(0, Math.min(range, ratio * range + offset));
      requestAnimationFrame(() => setTimeout(() => done(shown()), 0));`,
      ratio,
      step,
      typed,
    );
    if (found) return true;
  }
  return false;
}

describe('pathological documents', () => {
  const app = withApp();

  it.each(pathologicalDocuments.map((doc) => [doc.name, doc] as const))('%s: a keystroke inside it shows', async (_name, doc) => {
    const text = doc.make();
    const at = typingPlace(text);
    await setSource(app.driver, text, at);
    await typeInSource(app.driver, 'q');
    const typed = `${ANCHOR}q`;
    expect(await sourceText(app.driver)).toBe(text.slice(0, at) + 'q' + text.slice(at));
    // The preview may complete in the background: wait for it, without timing it. A block too
    // long to draw whole shows only its part near the view: meanwhile the preview is scrolled
    // about where the typing is, then step by step around it, until the typed text is drawn.
    expect(await shownInPreview(app.driver, at / text.length, typed, 60_000)).toBe(true);
  }, 300_000);
});
