import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { activeDocument } from '../../../ui/workspace/document-list';
import { openByPath } from '../../../ui/workspace/open-save';
import { linkedMarkdownPath } from '../../../ui/workspace/preview-links';
import { newTab } from '../../../ui/workspace/tabs';
import { readRecentList } from '../../../ui/workspace/recent-list';
import { createMarkdownRenderer } from '../../../ui/markdown/renderer';
import { Disk, loadFilesPage, settle, strip, typeText, unloadFilesPage, type FilesFixture } from '../support/files';
import { sourceValue } from '../support/page';

// The address as the renderer writes it into the link, from the Markdown a user types.
const rendered = (markdown: string) => {
  const holder = document.createElement('div');
  holder.innerHTML = createMarkdownRenderer().render(markdown);
  return holder.querySelector('a')!.getAttribute('href')!;
};

describe('the file a preview link names', () => {
  it.each([
    ['[x](chapter2.md)', '/docs/book/chapter2.md'],
    ['[x](./sub/part.markdown)', '/docs/book/sub/part.markdown'],
    ['[x](../notes.TXT)', '/docs/notes.TXT'],
    ['[x](<第 二 章.md>)', '/docs/book/第 二 章.md'],
    ['[x](a%20b.md)', '/docs/book/a b.md'],
    ['[x](%2e%2e/up.md)', '/docs/up.md'],
    ['[x](chapter2.md#part-two)', '/docs/book/chapter2.md'],
    ['[x](chapter2.md?version=2)', '/docs/book/chapter2.md'],
    ['[x](sub//./x.md)', '/docs/book/sub/x.md'],
    // ".." never climbs above the root.
    ['[x](../../../../../etc/x.md)', '/etc/x.md'],
    // An absolute path stands as it is.
    ['[x](/home/u/other.md)', '/home/u/other.md'],
    ['[x](/home/u/../v/other.md)', '/home/v/other.md'],
    // An encoded colon is part of a file's name, never a scheme.
    ['[x](javascript%3Aalert(1).md)', '/docs/book/javascript:alert(1).md'],
  ])('%s in /docs/book/a.md opens %s', (markdown, path) => {
    expect(linkedMarkdownPath(rendered(markdown), '/docs/book/a.md')).toBe(path);
  });

  it.each([
    ['[x](picture.png)', 'another kind of file'],
    ['[x](chapter2.md.png)', 'another kind of file'],
    ['[x](folder/)', 'a folder'],
    ['[x](#heading)', 'an anchor'],
    ['[x](https://example.com/a.md)', 'a web address'],
    ['[x](//example.com/a.md)', 'a network path'],
    ['[x](ftp:a.md)', 'another scheme'],
    ['[x](a%2F..%2F..%2Fb.md)', 'an encoded separator'],
    ['[x](a%5C..%5Cb.md)', 'an encoded backslash'],
    ['[x](a%00.md)', 'a NUL'],
  ])('%s names no file to open (%s)', (markdown) => {
    expect(linkedMarkdownPath(rendered(markdown), '/docs/book/a.md')).toBeNull();
  });

  it('resolves nothing relative for a document without a file, but an absolute path still', () => {
    expect(linkedMarkdownPath('chapter2.md', null)).toBeNull();
    expect(linkedMarkdownPath('/home/u/other.md', null)).toBe('/home/u/other.md');
  });

  it('resolves against a drive path with either separator', () => {
    expect(linkedMarkdownPath('../x.md', 'C:\\docs\\book\\a.md')).toBe('C:/docs/x.md');
    expect(linkedMarkdownPath('C:/other/y.md', null)).toBe('C:/other/y.md');
  });
});

describe('clicking a link in the preview', () => {
  let fx: FilesFixture;
  const disk = new Disk();

  beforeEach(() => {
    fx = loadFilesPage();
    disk.serve(fx.files);
    disk.write('/docs/book/a.md', '[next](chapter2.md) [up](../notes.md) [pic](pic.png) [web](https://example.com/) [top](#top) [gone](missing.md)');
    disk.write('/docs/book/chapter2.md', '# Chapter 2');
    disk.write('/docs/notes.md', 'notes');
  });
  afterEach(unloadFilesPage);

  /** Clicks the preview's link of that text; answers whether the click was left to the web view. */
  function clickLink(text: string): boolean {
    const link = [...fx.page.preview.querySelectorAll('a')].find((a) => a.textContent === text);
    if (!link) throw new Error(`no link ${text} in ${fx.page.preview.innerHTML}`);
    return link.dispatchEvent(new MouseEvent('click', { bubbles: true, cancelable: true }));
  }

  async function openBook(): Promise<void> {
    await openByPath('/docs/book/a.md');
    await settle();
  }

  it('opens a linked Markdown file in a tab beside, through the open path', async () => {
    await openBook();
    expect(clickLink('next')).toBe(false);
    await settle();
    expect(strip(fx)).toEqual(['a.md', '*chapter2.md']);
    expect(sourceValue()).toBe('# Chapter 2');
    expect(fx.page.status.textContent).toBe('已打开 /docs/book/chapter2.md');
    expect(readRecentList().map((e) => e.path)).toEqual(['/docs/book/chapter2.md', '/docs/book/a.md']);
    expect(fx.files.log).toContain('open_by_path /docs/book/chapter2.md');
  });

  it('shows the open failure of a missing file and changes nothing else', async () => {
    await openBook();
    expect(clickLink('gone')).toBe(false);
    await settle();
    expect(strip(fx)).toEqual(['*a.md']);
    expect(fx.page.status.textContent).toBe('打开失败：No such file or directory (os error 2)');
  });

  it('does nothing for other files; leaves web links and anchors to the web view', async () => {
    await openBook();
    const before = fx.files.log.length;
    expect(clickLink('pic')).toBe(false);
    expect(clickLink('web')).toBe(true);
    expect(clickLink('top')).toBe(true);
    await settle();
    expect(fx.files.log.slice(before).filter((call) => call.startsWith('open'))).toEqual([]);
    expect(strip(fx)).toEqual(['*a.md']);
  });

  it('does nothing for a relative link in a document without a file', async () => {
    typeText('[next](chapter2.md)');
    expect(activeDocument().path).toBeNull();
    expect(clickLink('next')).toBe(false);
    await settle();
    expect(fx.files.log.filter((call) => call.startsWith('open'))).toEqual([]);
    expect(strip(fx)).toEqual(['*未命名.md●']);
  });

  it('keeps the limit of five documents and its message', async () => {
    await openBook();
    for (let i = 0; i < 4; i++) newTab();
    await settle();
    const tabs = strip(fx);
    expect(tabs).toHaveLength(5);
    // Back to the book, whose preview holds the link.
    (fx.page.tabs.children[0] as HTMLElement).click();
    clickLink('next');
    await settle();
    expect(strip(fx)).toHaveLength(5);
    expect(fx.page.status.textContent).toBe('最多只能同时开启 5 个文档');
  });
});
