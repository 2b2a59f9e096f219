// A click on a heading of the outline brings it to the top of whichever surface shows the
// document: the preview alone (its far blocks drawn first), both panes of the split layout, and
// the rich-text editor (its far blocks drawn first too), in a short document and in a megabyte;
// and among 50,000 headings, where the list draws only the items near its view.
import { error as driverErrors, type WebElement } from 'selenium-webdriver';
import { beforeAll, describe, expect, it } from 'vitest';
import { makeDocument } from '../../bench/pipeline/corpus';
import { headingsDocument, sectionTitle } from '../../bench/pipeline/headings';
import { withApp } from './app';
import { chooseMode, frames, richTextReady } from './page';

describe('outline jumps', () => {
  const app = withApp();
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

  /**
   * The outline item with this title, its list scrolled so that the item stands in the middle of
   * the list's view, as a user scrolls to it: a long list draws only the items near its view.
   */
  const outlineItem = async (title: string) => {
    const ordinal = await js<number>(
      `const titles = window.velumenSource.text().split('\\n').filter((l) => /^#{1,6}\\s+.+$/.test(l)).map((l) => l.replace(/^#+/, '').trim());
       return titles.indexOf(arguments[0]);`,
      title,
    );
    if (ordinal === -1) throw new Error(`no heading ${title}`);
    for (let attempt = 0; attempt < 3; attempt++) {
      const found = await js<WebElement | null>(
        `const [title, ordinal] = arguments;
         const panel = document.getElementById('outline-panel');
         const items = [...document.querySelectorAll('#outline-list .outline-item')];
         const item = items.find((e) => e.textContent === title);
         if (item) { item.scrollIntoView({ block: 'center' }); return item; }
         // Not drawn: scroll by the height of the items before it, as the list keeps their room.
         const height = items[0].getBoundingClientRect().height;
         panel.scrollTop = ordinal * height - panel.clientHeight / 2;
         return null;`,
        title,
        ordinal,
      );
      if (found) return found;
      await frames(app.driver);
    }
    throw new Error(`no outline item ${title}`);
  };

  /** Clicks the outline item with this title; again if the list was drawn anew under it (a long text's outline is read in slices). */
  const clickOutlineItem = async (title: string) => {
    for (let attempt = 0; ; attempt++) {
      try {
        await (await outlineItem(title)).click();
        return;
      } catch (error) {
        if (!(error instanceof driverErrors.StaleElementReferenceError) || attempt === 3) throw error;
        await frames(app.driver);
      }
    }
  };

  beforeAll(async () => {
    await richTextReady(app.driver);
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
    const item = () => clickOutlineItem(target);
    await item();
    await frames(app.driver);
    const inPreview = await headingOffset('#preview-pane', target);
    expect(inPreview).not.toBeNull();
    expect(Math.abs(inPreview!)).toBeLessThan(60);

    // Both panes of the split layout.
    await chooseMode(app.driver, 'split');
    await item();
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
    await item();
    await frames(app.driver);
    const inEditor = await headingOffset('#milkdown', target);
    expect(inEditor).not.toBeNull();
    expect(Math.abs(inEditor!)).toBeLessThan(60);
    await chooseMode(app.driver, 'split');
  }, 120_000);

  it('jumps to a near and to a far heading among 50,000, in the split layout and in the preview alone', async () => {
    const text = headingsDocument(50_000);
    await chooseMode(app.driver, 'split');
    await js('window.velumenSource.edit(arguments[0])', text);
    await frames(app.driver);
    // Every heading is listed, but only the items near the list's view are drawn.
    const count = await js<number>('return document.querySelectorAll("#outline-list .outline-item").length');
    expect(count).toBeGreaterThan(0);
    expect(count).toBeLessThan(500);
    for (const section of [12, 49_990]) {
      const title = sectionTitle(section);
      const line = `${'#'.repeat(section % 7 === 0 ? 1 : section % 3 === 0 ? 3 : 2)} ${title}`;
      await chooseMode(app.driver, 'split');
      await clickOutlineItem(title);
      await frames(app.driver);
      const [caret] = await js<[number, number]>('return window.velumenSource.selection()');
      expect(caret).toBe(text.indexOf(`${line}\n`));
      const inSource = await js<number | null>(
        `const pane = document.querySelector('#source-pane .cm-scroller');
         const line = [...pane.querySelectorAll('.cm-line')].find((l) => l.textContent === arguments[0]);
         return line ? line.getBoundingClientRect().top - pane.getBoundingClientRect().top : null;`,
        line,
      );
      expect(inSource).not.toBeNull();
      expect(Math.abs(inSource!)).toBeLessThan(60);
      const inSplitPreview = await headingOffset('#preview-pane', title);
      expect(inSplitPreview).not.toBeNull();
      expect(Math.abs(inSplitPreview!)).toBeLessThan(60);

      await chooseMode(app.driver, 'preview');
      await js('document.getElementById("preview-pane").scrollTop = 0');
      await frames(app.driver);
      await clickOutlineItem(title);
      await frames(app.driver);
      const inPreview = await headingOffset('#preview-pane', title);
      expect(inPreview).not.toBeNull();
      expect(Math.abs(inPreview!)).toBeLessThan(60);
    }
    await chooseMode(app.driver, 'split');
  }, 180_000);
});

describe('a long outline first drawn while its panel is hidden', () => {
  const app = withApp();
  const js = <T>(script: string, ...args: unknown[]) => app.driver.executeScript<T>(script, ...args);


  it('measures its items once shown, so a scroll far down shows the headings there', async () => {
    await js('document.getElementById("tab-syntax").click()');
    await js('window.velumenSource.edit(arguments[0])', headingsDocument(50_000));
    await frames(app.driver);
    await js('document.getElementById("tab-outline").click()');
    await frames(app.driver);
    const shown = await js<[number, string | null]>(
      `const panel = document.getElementById('outline-panel');
       const height = document.querySelector('#outline-list .outline-item').getBoundingClientRect().height;
       panel.scrollTop = 40_000 * height;
       return new Promise((resolve) => requestAnimationFrame(() => setTimeout(() => {
         const box = panel.getBoundingClientRect();
         const item = document.elementFromPoint(box.left + 40, box.top + height * 3);
         resolve([height, item?.closest('.outline-item')?.textContent ?? null]);
       }, 0)));`,
    );
    expect(shown[0]).toBeGreaterThan(0);
    // The panel's own top padding stands above the first item: the item in view is at most one off.
    const section = Number(/第 (\d+) 节/.exec(shown[1] ?? '')?.[1]);
    expect(Math.abs(section - 40_002)).toBeLessThanOrEqual(1);
  }, 120_000);
});
