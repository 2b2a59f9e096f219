// A click on a heading of the outline brings it to the top of whichever surface shows the
// document: the preview alone (its far blocks drawn first), both panes of the split layout, and
// the rich-text editor (its far blocks drawn first too), in a short document and in a megabyte.
import type { WebElement } from 'selenium-webdriver';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { makeDocument } from '../../bench/pipeline/corpus';
import { launch, newProfile, type App, type Profile } from './app';
import { chooseMode, frames, richTextReady } from './page';

describe('outline jumps', () => {
  let profile: Profile;
  let app: App;
  const js = <T>(script: string, ...args: unknown[]) => app.driver.executeScript<T>(script, ...args);

  /** How far below the top of the surface's scrolling box the heading with this text stands, in pixels; null when it is not drawn. */
  const headingOffset = (box: string, text: string) =>
    js<number | null>(
      `const [box, text] = arguments;
       const pane = document.querySelector(box);
       const heading = [...pane.querySelectorAll('h1, h2, h3')].find((h) => h.textContent.trim() === text);
       return heading ? heading.getBoundingClientRect().top - pane.getBoundingClientRect().top : null;`,
      box,
      text,
    );

  beforeAll(async () => {
    profile = newProfile();
    app = await launch(profile);
    await richTextReady(app.driver);
  });
  afterAll(async () => {
    await app?.quit();
    profile?.dispose();
  });

  it.each([
    ['10 KB', 10_000],
    ['1 MB', 1_000_000],
  ])('brings a heading to the top of the preview and of the rich-text editor: %s', async (_, size) => {
    const text = makeDocument(size);
    const sections = [...text.matchAll(/^## (.+)$/gm)].map((m) => m[1]);
    const target = sections[Math.floor(sections.length * 0.8)];
    await chooseMode(app.driver, 'preview');
    await js('window.velumenSource.edit(arguments[0])', text);
    await frames(app.driver);
    // The outline's own list scrolls: the item is brought into its view, as a user scrolls to it.
    const item = async () => {
      const found = await js<WebElement | null>(
        `const item = [...document.querySelectorAll('#outline-list .outline-item')].find((e) => e.textContent === arguments[0]);
         if (item) item.scrollIntoView({ block: 'center' });
         return item ?? null;`,
        target,
      );
      if (!found) throw new Error(`no outline item ${target}`);
      return found;
    };
    await (await item()).click();
    await frames(app.driver);
    const inPreview = await headingOffset('#preview-pane', target);
    expect(inPreview).not.toBeNull();
    expect(Math.abs(inPreview!)).toBeLessThan(60);

    // Both panes of the split layout.
    await chooseMode(app.driver, 'split');
    await (await item()).click();
    await frames(app.driver);
    const inSource = await js<number | null>(
      `const pane = document.querySelector('#source-pane .cm-scroller');
       const line = [...pane.querySelectorAll('.cm-line')].find((l) => l.textContent === '## ' + arguments[0]);
       return line ? line.getBoundingClientRect().top - pane.getBoundingClientRect().top : null;`,
      target,
    );
    expect(inSource).not.toBeNull();
    expect(Math.abs(inSource!)).toBeLessThan(60);
    const inSplitPreview = await headingOffset('#preview-pane', target);
    expect(Math.abs(inSplitPreview!)).toBeLessThan(60);

    await chooseMode(app.driver, 'wysiwyg');
    await richTextReady(app.driver);
    await (await item()).click();
    await frames(app.driver);
    const inEditor = await headingOffset('#milkdown', target);
    expect(inEditor).not.toBeNull();
    expect(Math.abs(inEditor!)).toBeLessThan(60);
    await chooseMode(app.driver, 'split');
  }, 120_000);
});
