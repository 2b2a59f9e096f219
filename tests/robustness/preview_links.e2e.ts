// Links clicked in the preview never take the window away from its page: a link to a Markdown
// file opens it in a tab beside the document, other links to files do nothing, and no script
// can navigate the window elsewhere.
import { mkdirSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { By } from 'selenium-webdriver';
import { beforeAll, describe, expect, it } from 'vitest';
import { withApp } from '../e2e/app';
import { click, openThroughChooser, pageState, waitForState } from '../e2e/files';
import { js, setSource } from '../e2e/page';

describe('links in the preview', () => {
  const app = withApp();
  let book: string;
  const chapter = '# 第二章\n\nThe second chapter.';

  beforeAll(() => {
    book = path.join(app.profile.home, 'book');
    mkdirSync(path.join(book, 'sub'), { recursive: true });
    writeFileSync(
      path.join(book, 'a.md'),
      '[next](<第二章 draft.md>) [up](../notes.markdown) [deeper](sub/../sub/part.md) [picture](pic.png) [missing](gone.md)\n',
    );
    writeFileSync(path.join(book, '第二章 draft.md'), chapter);
    writeFileSync(path.join(book, 'sub', 'part.md'), 'part');
    writeFileSync(path.join(app.profile.home, 'notes.markdown'), 'notes');
    writeFileSync(path.join(book, 'pic.png'), 'not even a picture');
  });

  /** Marks the page, so that a navigation, which would load it again, is noticed. */
  const markPage = () => js(app.driver, 'window.__stillHere = location.href;');
  const stillHere = () =>
    js<string | null>(app.driver, 'return window.__stillHere === location.href && document.getElementById("source") ? location.href : null;');
  const clickLink = async (text: string) => (await app.driver.findElement(By.linkText(text))).click();
  /** Nothing is expected to happen: give it the time it would take to happen. */
  const aWhile = () => app.driver.sleep(1500);
  const showBook = async () => (await app.driver.findElement(By.xpath('//*[@id="tabs"]//*[text()="a.md"]'))).click();

  it('opens a linked Markdown file in a tab beside, and the page stays', async () => {
    await openThroughChooser(app, path.join(book, 'a.md'));
    await waitForState(app.driver, (s) => s.tabs.join() === '*a.md');
    await markPage();
    const page = await stillHere();
    expect(page).toMatch(/^velumen:\/\/localhost\//);

    await clickLink('next');
    const opened = await waitForState(app.driver, (s) => s.tabs.length === 2);
    expect(opened).toMatchObject({ tabs: ['a.md', '*第二章 draft.md'], source: chapter });
    expect(opened.status).toBe(`已打开 ${path.join(book, '第二章 draft.md')}`);

    for (const [link, title, text] of [
      ['up', 'notes.markdown', 'notes'],
      ['deeper', 'part.md', 'part'],
    ]) {
      await showBook();
      await waitForState(app.driver, (s) => s.tabs[0] === '*a.md');
      await clickLink(link);
      const state = await waitForState(app.driver, (s) => s.tabs.at(-1) === `*${title}`);
      expect(state).toMatchObject({ source: text });
    }
    expect(await stillHere()).toBe(page);
  });

  it('does nothing for a link to another kind of file; a missing file is an open failure', async () => {
    await showBook();
    const before = await waitForState(app.driver, (s) => s.tabs[0] === '*a.md');
    await clickLink('picture');
    await aWhile();
    expect(await pageState(app.driver)).toEqual(before);
    expect(await stillHere()).not.toBeNull();

    await clickLink('missing');
    const failed = await waitForState(app.driver, (s) => s.status.startsWith('打开失败：'));
    expect(failed.status).toMatch(/^打开失败：.*\(os error 2\)$/);
    expect(failed.tabs).toEqual(before.tabs);
  });

  it('does nothing for a relative link in a document without a file', async () => {
    await click(app.driver, 'btn-new-tab');
    await setSource(app.driver, '[next](<第二章 draft.md>)');
    const before = await waitForState(app.driver, (s) => s.tabs.at(-1) === '*未命名.md●');
    await clickLink('next');
    await aWhile();
    expect(await pageState(app.driver)).toEqual(before);
    expect(await stillHere()).not.toBeNull();
  });

  it('refuses navigations by script, to the page scheme or any other', async () => {
    const page = await stillHere();
    for (const target of ['velumen://localhost/elsewhere.md', 'velumen://asset.localhost/x', 'about:blank', 'data:text/html,gone']) {
      await js(app.driver, 'location.href = arguments[0];', target);
      await aWhile();
      expect(await stillHere(), target).toBe(page);
    }
    await js(app.driver, 'window.open("velumen://localhost/index.html");');
    await aWhile();
    expect(await app.driver.getAllWindowHandles()).toHaveLength(1);
  });
});
