// Switching between the source pane and the rich-text editor keeps the place: the block at the
// top of the view and the caret's block, both ways, in a short document and in a megabyte.
import { Key } from 'selenium-webdriver';
import { beforeAll, describe, expect, it } from 'vitest';
import { makeDocument } from '../../bench/pipeline/corpus';
import { withApp } from './app';
import { chooseMode, frames, richTextReady, sourceText } from './page';

const REPORT_WAIT_MS = 10_000;

describe('the place across modes', () => {
  const app = withApp();
  const js = <T>(script: string, ...args: unknown[]) => app.driver.executeScript<T>(script, ...args);

  /** The first heading of a section whose top is at or below the top of the box, and how far down it stands. */
  const topHeading = (box: string) =>
    js<{ text: string; offset: number } | null>(
      `const pane = document.querySelector(arguments[0]);
       const top = pane.getBoundingClientRect().top;
       const heading = [...pane.querySelectorAll('h2, .cm-line')].find((h) => /第 \\d+ 节/.test(h.textContent) && h.getBoundingClientRect().bottom > top + 1);
       return heading ? { text: heading.textContent.replace(/^#+ /, ''), offset: heading.getBoundingClientRect().top - top } : null;`,
      box,
    );

  beforeAll(async () => {
    await richTextReady(app.driver);
  });

  it.each([
    ['10 KB', 10_000],
    ['1 MB', 1_000_000],
  ])('keeps the block at the top and the caret going into the rich-text editor and back: %s', async (_, size) => {
    const text = makeDocument(size);
    const headings = [...text.matchAll(/^## (第 \d+ 节[^\n]*)$/gm)];
    const target = headings[Math.floor(headings.length * 0.7)];
    await chooseMode(app.driver, 'edit');
    await js('window.velumenSource.edit(arguments[0])', text);
    // The section's heading at the top of the source pane, the caret at the end of its line.
    const caret = target.index! + target[0].length;
    await js(`window.velumenSource.select(arguments[0], arguments[0], true)`, caret);
    await frames(app.driver);
    await js(
      `const scroller = document.querySelector('#source-pane .cm-scroller');
       const line = [...document.querySelectorAll('#source-pane .cm-line')].find((l) => l.textContent === arguments[0]);
       scroller.scrollTop += line.getBoundingClientRect().top - scroller.getBoundingClientRect().top;`,
      target[0],
    );
    await frames(app.driver);
    expect((await topHeading('#source-pane'))?.text).toBe(target[1]);

    await chooseMode(app.driver, 'wysiwyg');
    await richTextReady(app.driver);
    await frames(app.driver);
    const inEditor = await topHeading('#milkdown');
    expect(inEditor?.text).toBe(target[1]);
    expect(Math.abs(inEditor!.offset)).toBeLessThan(60);
    // Typing goes into the caret's block: the heading.
    await app.driver.actions().sendKeys(Key.END, '字').perform();
    await app.driver.wait(async () => (await sourceText(app.driver)).includes(`${target[0]}字`), REPORT_WAIT_MS, 'the typing reaches the Markdown');

    await chooseMode(app.driver, 'edit');
    await frames(app.driver);
    const back = await topHeading('#source-pane');

    expect(back?.text).toBe(`${target[1]}字`);
    expect(Math.abs(back!.offset)).toBeLessThan(60);
    const [start] = await js<[number, number]>('return window.velumenSource.selection()');
    const line = (await sourceText(app.driver)).slice(0, start).split('\n').length;
    expect((await sourceText(app.driver)).split('\n')[line - 1]).toBe(`${target[0]}字`);

    // Through the editor to the preview alone, and back to the source: the same block each time.
    await chooseMode(app.driver, 'wysiwyg');
    await richTextReady(app.driver);
    await frames(app.driver);
    await chooseMode(app.driver, 'preview');
    await frames(app.driver);
    const inPreview = await topHeading('#preview-pane');
    expect(inPreview?.text).toBe(`${target[1]}字`);
    expect(Math.abs(inPreview!.offset)).toBeLessThan(60);
  }, 120_000);
});
