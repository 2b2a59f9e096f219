// The source pane and the preview follow each other block to block in a megabyte: at any place
// the section at the top of one is the section at the top of the other, whichever is scrolled,
// and a place reached in the preview alone comes to the source pane shown again.
import type { WebDriver } from 'selenium-webdriver';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { makeDocument } from '../../bench/pipeline/corpus';
import { launch, newProfile, type App, type Profile } from './app';
import { chooseMode, frames } from './page';

/** Frames drawn, a short wait for what follows a scroll, and frames again. */
async function settle(driver: WebDriver): Promise<void> {
  await frames(driver, 2);
  await new Promise((resolve) => setTimeout(resolve, 50));
  await frames(driver, 2);
}

/** The section ("第 N 节") at the top of the source pane: the last heading at or above its top line. */
const SOURCE_SECTION = `
  const text = window.velumenSource.text().split('\\n');
  const gutter = [...document.querySelectorAll('#source-pane .cm-lineNumbers .cm-gutterElement')];
  const scroller = document.querySelector('#source-pane .cm-scroller').getBoundingClientRect();
  const first = gutter.find((g) => g.getBoundingClientRect().bottom > scroller.top + 1 && /^\\d+$/.test(g.textContent));
  for (let line = Number(first.textContent) - 1; line >= 0; line--) { const m = /^## 第 (\\d+) 节/.exec(text[line]); if (m) return Number(m[1]); }
  return -1;`;

/** The section at the top of the preview: the last heading at or above its top. */
const PREVIEW_SECTION = `
  const pane = document.getElementById('preview-pane').getBoundingClientRect();
  let found = -1;
  for (const h of document.querySelectorAll('#preview h2')) {
    const m = /^第 (\\d+) 节/.exec(h.textContent);
    if (m && h.getBoundingClientRect().top <= pane.top + 4) found = Number(m[1]);
  }
  return found;`;

/** Scrolls the box to `share` of its range. */
const SCROLL_TO_SHARE = `const [box, share] = arguments; box.scrollTop = share * (box.scrollHeight - box.clientHeight);`;

describe('scroll sync', () => {
  let profile: Profile;
  let app: App;
  const js = <T>(script: string, ...args: unknown[]) => app.driver.executeScript<T>(script, ...args);
  const sections = async () => ({ source: await js<number>(SOURCE_SECTION), preview: await js<number>(PREVIEW_SECTION) });

  beforeAll(async () => {
    profile = newProfile();
    app = await launch(profile);
    await chooseMode(app.driver, 'split');
    await js('window.velumenSource.edit(arguments[0])', makeDocument(1_000_000));
    await settle(app.driver);
  });
  afterAll(async () => {
    await app?.quit();
    profile?.dispose();
  });

  it.each([0.2, 0.5, 0.8])('shows the source section at the top of the preview, scrolled to %f of the source', async (share) => {
    await js(SCROLL_TO_SHARE, await app.driver.findElement({ css: '#source-pane .cm-scroller' }), share);
    await settle(app.driver);
    const { source, preview } = await sections();
    expect(source).toBeGreaterThan(0);
    expect(Math.abs(preview - source)).toBeLessThanOrEqual(1);
  });

  it.each([0.3, 0.65])('moves the source to the preview section, scrolled to %f of the preview', async (share) => {
    await js(SCROLL_TO_SHARE, await app.driver.findElement({ id: 'preview-pane' }), share);
    await settle(app.driver);
    const { source, preview } = await sections();
    expect(preview).toBeGreaterThan(0);
    expect(Math.abs(preview - source)).toBeLessThanOrEqual(1);
  });

  it('brings the place reached in the preview alone to the source pane when it is shown again', async () => {
    await chooseMode(app.driver, 'preview');
    await settle(app.driver);
    await js(SCROLL_TO_SHARE, await app.driver.findElement({ id: 'preview-pane' }), 0.4);
    await settle(app.driver);
    const shown = await js<number>(PREVIEW_SECTION);
    expect(shown).toBeGreaterThan(0);
    await chooseMode(app.driver, 'edit');
    await settle(app.driver);
    expect(Math.abs((await js<number>(SOURCE_SECTION)) - shown)).toBeLessThanOrEqual(1);
    await chooseMode(app.driver, 'split');
  });
});
