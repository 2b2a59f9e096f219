import { beforeEach, describe, expect, it, vi } from 'vitest';
import { createMarkdownRenderer } from '../../../ui/markdown/renderer';
import { decodePercentEscapes, isLocalImageAddress } from '../../../ui/markdown/local-images';
import { proportionalScrollTop, renderPreview, syncPreviewScroll } from '../../../ui/preview/pane';
import { sourceScroller } from '../../../ui/source/text';
import { loadPage, putSource, type Fixture } from '../support/page';

const renderer = createMarkdownRenderer();
const address = (path: string) => `asset://localhost/${encodeURIComponent(path)}`;

function renderDom(text: string): HTMLElement {
  const el = document.createElement('div');
  el.innerHTML = renderer.render(text, address);
  return el;
}

describe('the renderer', () => {
  it('renders nothing for an empty text', () => {
    expect(renderer.render('')).toBe('');
  });

  it('shows raw HTML as literal text', () => {
    const el = renderDom('a <b>bold</b> c');
    expect(el.querySelector('b')).toBeNull();
    expect(el.textContent).toContain('<b>bold</b>');
  });

  it('turns a single line break into a hard break and links bare addresses', () => {
    expect(renderer.render('one\ntwo')).toBe('<p>one<br>\ntwo</p>\n');
    const link = renderDom('see https://example.com/x now').querySelector('a');
    expect(link?.getAttribute('href')).toBe('https://example.com/x');
  });

  it('keeps the preset: tables and strikethrough on, no typographer, "language-" classes', () => {
    const el = renderDom('| a | b |\n| - | - |\n| 1 | 2 |\n\n~~x~~ "q" (c)\n\n```js\nx\n```');
    expect(el.querySelectorAll('td')).toHaveLength(2);
    expect(el.querySelector('s')?.textContent).toBe('x');
    expect(el.textContent).toContain('"q" (c)');
    expect(el.querySelector('code.language-js')).not.toBeNull();
  });

  it('refuses script and file links but keeps data images of the allowed types', () => {
    const el = renderDom('[a](javascript:alert(1)) [b](file:///etc/passwd) ![c](data:image/png;base64,AAAA)');
    expect(el.querySelectorAll('a')).toHaveLength(0);
    expect(el.querySelector('img')?.getAttribute('src')).toBe('data:image/png;base64,AAAA');
  });

  it('typesets an inline formula inside a sentence', () => {
    const el = renderDom('Energy $E=mc^2$ here.');
    const p = el.querySelector('p')!;
    expect(p.querySelector('.katex')).not.toBeNull();
    expect(p.querySelector('.katex-display')).toBeNull();
    expect(p.textContent).toMatch(/^Energy .* here\.$/);
  });

  it('puts a display formula into a paragraph', () => {
    const el = renderDom('$$\n\\frac{a}{b}\n$$');
    const display = el.querySelector('p > .katex-display');
    expect(display).not.toBeNull();
  });

  it('typesets Chinese inside a formula without a warning', () => {
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => undefined);
    const el = renderDom('$速度 = v$');
    expect(el.querySelector('.katex')).not.toBeNull();
    expect(warn).not.toHaveBeenCalled();
    warn.mockRestore();
  });

  it.each([
    ['inline', 'before $\\undefinedcommand{x}$ after', 'before \\undefinedcommand{x} after'],
    ['inline with markup in it', 'a $\\bad<img src=x onerror=alert(1)>$ b', 'a \\bad<img src=x onerror=alert(1)> b'],
    ['display', '$$\n\\nosuch & <b>\n$$', '\\nosuch & <b>\n'],
  ])('shows an invalid %s formula as its source, plain text only', (_kind, text, shown) => {
    const el = renderDom(text);
    expect(el.querySelector('.katex, .katex-error, img, b, [title]')).toBeNull();
    expect(el.textContent?.trim()).toBe(shown.trim());
  });

  it('keeps rendering the rest of the document after an invalid formula', () => {
    const el = renderDom('$\\oops$\n\n# Title\n\n$x^2$');
    expect(el.querySelector('h1')?.textContent).toBe('Title');
    expect(el.querySelector('.katex')).not.toBeNull();
  });
});

describe('local image addresses', () => {
  it.each([
    ['C:/pics/a.png', 'C:/pics/a.png'],
    ['d:/x.jpg', 'd:/x.jpg'],
    ['/home/u/a.png', '/home/u/a.png'],
    ['C:/图片/猫.png', 'C:/图片/猫.png'],
    ['/a%20b.png', '/a b.png'],
  ])('%s becomes the local-file address of %s', (written, path) => {
    const img = renderDom(`![x](${written})`).querySelector('img')!;
    expect(img.getAttribute('src')).toBe(address(path));
  });

  it.each([
    ['//host/a.png', '//host/a.png'],
    ['pics/a.png', 'pics/a.png'],
    ['https://e.x/a.png', 'https://e.x/a.png'],
    // The renderer encodes the backslash before the test, so it is no drive path any more.
    ['C:\\pics\\a.png', 'C:%5Cpics%5Ca.png'],
  ])('%s is left as written', (written, src) => {
    const img = renderDom(`![x](${written})`).querySelector('img')!;
    expect(img.getAttribute('src')).toBe(src);
  });

  it.each([
    ['pics/a.png', '/docs/pics/a.png'],
    ['./a%20b.png', '/docs/a b.png'],
    ['%E7%AC%94%E8%AE%B0.assets/1.png', '/docs/笔记.assets/1.png'],
    ['笔记.assets/1.png?v=2#top', '/docs/笔记.assets/1.png'],
    ['../up.png', '/up.png'],
  ])('%s in a document in /docs is the local-file address of %s', (written, path) => {
    const el = document.createElement('div');
    el.innerHTML = renderer.render(`![x](${written})`, address, '/docs');
    expect(el.querySelector('img')!.getAttribute('src')).toBe(address(path));
  });

  it('leaves links to local files alone', () => {
    const a = renderDom('[doc](C:/docs/a.md)').querySelector('a')!;
    expect(a.getAttribute('href')).toBe('C:/docs/a.md');
  });

  it.each([
    ['C:/a', true],
    ['z:\\a', true],
    ['/a', true],
    ['//a', false],
    ['C:a', false],
    ['a/b', false],
    ['', false],
  ])('isLocalImageAddress(%j) is %s', (src, local) => {
    expect(isLocalImageAddress(src)).toBe(local);
  });

  it('decodes escapes that form UTF-8 and keeps those that do not', () => {
    expect(decodePercentEscapes('/%E7%8C%AB%20a.png')).toBe('/猫 a.png');
    expect(decodePercentEscapes('/%FF%20.png')).toBe('/%FF%20.png');
  });
});

describe('the preview pane', () => {
  let fx: Fixture;
  beforeEach(() => {
    fx = loadPage();
  });

  it('renders the source text into #preview with local images through the host', () => {
    putSource('# T\n\n![p](/pics/a.png)');
    renderPreview();
    expect(fx.page.preview.querySelector('h1')?.textContent).toBe('T');
    expect(fx.page.preview.querySelector('img')?.getAttribute('src')).toBe(fx.host.localFileAddress('/pics/a.png'));
    putSource('');
    renderPreview();
    expect(fx.page.preview.innerHTML).toBe('');
  });

  it.each([
    ['top', { scrollTop: 0, scrollHeight: 1000, clientHeight: 200 }, { scrollHeight: 500, clientHeight: 100 }, 0],
    ['halfway', { scrollTop: 400, scrollHeight: 1000, clientHeight: 200 }, { scrollHeight: 500, clientHeight: 100 }, 200],
    ['bottom', { scrollTop: 800, scrollHeight: 1000, clientHeight: 200 }, { scrollHeight: 500, clientHeight: 100 }, 400],
    ['source fits', { scrollTop: 0, scrollHeight: 200, clientHeight: 200 }, { scrollHeight: 500, clientHeight: 100 }, null],
    ['preview fits', { scrollTop: 50, scrollHeight: 1000, clientHeight: 200 }, { scrollHeight: 90, clientHeight: 100 }, null],
  ])('scroll sync at the %s', (_where, source, preview, top) => {
    expect(proportionalScrollTop(source, { ...preview, scrollTop: 0 })).toBe(top);
  });

  it('moves the preview pane in proportion and leaves it when it cannot scroll', () => {
    const { previewPane } = fx.page;
    const source = sourceScroller();
    const size = (el: HTMLElement, scrollHeight: number, clientHeight: number) => {
      Object.defineProperty(el, 'scrollHeight', { configurable: true, value: scrollHeight });
      Object.defineProperty(el, 'clientHeight', { configurable: true, value: clientHeight });
    };
    size(source, 1000, 200);
    size(previewPane, 3000, 1000);
    source.scrollTop = 200;
    syncPreviewScroll();
    expect(previewPane.scrollTop).toBe(500);
    size(previewPane, 1000, 1000);
    source.scrollTop = 800;
    syncPreviewScroll();
    expect(previewPane.scrollTop).toBe(500);
  });
});

describe('without the host', () => {
  it('still renders the document when local addresses cannot be made', () => {
    const el = document.createElement('div');
    el.innerHTML = renderer.render('# T\n\n![p](/a.png)', () => {
      throw new Error('host facilities are missing');
    });
    expect(el.querySelector('h1')?.textContent).toBe('T');
    expect(el.querySelector('img')?.getAttribute('src')).toBe('/a.png');
  });
});
