import { describe, expect, it, vi } from 'vitest';
import { fittedSize } from '../../../ui/export/pictures';
import { exportedMessage } from '../../../ui/workspace/export';
import { buildExportPage, keepHeadingsWithNext, unresolvedReason, type PictureLoader } from '../../../ui/export/document';
import { embedFonts, variableRules } from '../../../ui/export/styles';
import { familyNames, printedCharacters, printedFamilies, type FaceLoader } from '../../../ui/export/print-faces';

const noPictures: PictureLoader = () => Promise.reject(new Error('no pictures here'));

async function exported(markdown: string, loadPicture: PictureLoader = noPictures, fileName = 'notes.md', folder: string | null = null) {
  return buildExportPage({ markdown, fileName, styles: '/* styles */', loadPicture, folder });
}

function parse(html: string): Document {
  return new DOMParser().parseFromString(html, 'text/html');
}

describe('the exported page', () => {
  it.each([
    ['the first heading of any level', 'text\n\n### Third\n\n# First', 'Third'],
    ['a setext heading', 'Title\n=====\n\nbody', 'Title'],
    ['the heading text without its markup', '# **Bold** and `code` [link](https://a.example)', 'Bold and code link'],
    ['a formula in the heading as its TeX source', '# Area $\\pi r^2$', 'Area \\pi r^2'],
    ['the file name when there is no heading', 'just text', 'notes.md'],
    ['the file name when the only heading sits in fenced code', '```\n# not a heading\n```', 'notes.md'],
    ['the file name when the heading is empty', '#\n\nbody', 'notes.md'],
  ])('takes as title %s', async (_, markdown, title) => {
    const page = await exported(markdown);
    expect(parse(page.html).title).toBe(title);
  });

  it.each([
    ['# </title><script>alert(1)</script>', '</title><script>alert(1)</script>'],
    ['# Tom & "Jerry" \'s', 'Tom & "Jerry" \'s'],
  ])('escapes the title %j so that it stays text', async (markdown, title) => {
    const { html } = await exported(markdown);
    const doc = parse(html);
    expect(doc.title).toBe(title);
    expect(doc.querySelectorAll('script')).toHaveLength(0);
    expect(html.match(/<title>/g)).toHaveLength(1);
  });

  it('is HTML5 in Chinese, with the styles and a policy that forbids scripts and outside fonts', async () => {
    const { html } = await exported('# 标题\n\n正文');
    expect(html.startsWith('<!DOCTYPE html>\n<html lang="zh-CN">')).toBe(true);
    const doc = parse(html);
    expect(doc.querySelector('meta[charset]')?.getAttribute('charset')).toBe('UTF-8');
    expect(doc.querySelector('style')?.textContent).toContain('/* styles */');
    const policy = doc.querySelector('meta[http-equiv="Content-Security-Policy"]')?.getAttribute('content') ?? '';
    expect(policy).toContain("default-src 'none'");
    expect(policy).toContain('font-src data:');
    expect(doc.querySelector('article#preview.markdown-body h1')?.textContent).toBe('标题');
  });

  it('colours fenced code by its language, as the preview does, and leaves code of no known language in one colour', async () => {
    const doc = parse((await exported('```js\nconst x = "s"; // note\n```\n\n```nosuchlanguage\nconst y\n```')).html);
    const [known, unknown] = [...doc.querySelectorAll('pre code')];
    expect([...known.querySelectorAll('span')].map((span) => [span.className, span.textContent])).toEqual([
      ['hljs-keyword', 'const'],
      ['hljs-string', '"s"'],
      ['hljs-comment', '// note'],
    ]);
    expect(known.textContent).toBe('const x = "s"; // note\n');
    expect(unknown.querySelector('span')).toBeNull();
  });

  it('embeds local pictures as data, reads each file once, and leaves network pictures alone', async () => {
    const data: Record<string, string> = { '/pics/a.png': 'data:image/png;base64,QQ==', 'C:/pics/图.png': 'data:image/png;base64,Qg==' };
    const loadPicture = vi.fn((path: string) => Promise.resolve(data[path] ?? 'data:,unexpected'));
    const { html, missingPictures } = await exported(
      '![a](/pics/a.png) ![again](/pics/a.png) ![b](C:/pics/图.png) ![web](https://example.org/w.png) ![cdn](//cdn.example.org/c.png) ![inline](data:image/gif;base64,R0lG)',
      loadPicture,
    );
    const sources = Array.from(parse(html).images, (img) => img.getAttribute('src'));
    expect(sources).toEqual([
      'data:image/png;base64,QQ==',
      'data:image/png;base64,QQ==',
      'data:image/png;base64,Qg==',
      'https://example.org/w.png',
      '//cdn.example.org/c.png',
      'data:image/gif;base64,R0lG',
    ]);
    expect(loadPicture.mock.calls.map(([path]) => path)).toEqual(['/pics/a.png', 'C:/pics/图.png']);
    expect(missingPictures).toEqual([]);
  });

  it('leaves out a picture the host refuses, with no address at all, and says why', async () => {
    const loadPicture: PictureLoader = (path) =>
      path.endsWith('fake.png') ? Promise.reject(new Error(`not a picture: ${path}`)) : Promise.resolve('data:image/gif;base64,R0lG');
    const { html, missingPictures } = await exported('![fake](/d/fake.png)\n\n![ok](/d/ok.gif)', loadPicture);
    const images = Array.from(parse(html).images);
    expect(images.map((img) => [img.getAttribute('alt'), img.getAttribute('src')])).toEqual([
      ['fake', ''],
      ['ok', 'data:image/gif;base64,R0lG'],
    ]);
    expect(missingPictures).toEqual([{ path: '/d/fake.png', reason: 'not a picture: /d/fake.png' }]);
  });

  it.each([
    // address as written, the path it names beside /d/notes/a.md
    ['a bare name', 'pic.png', '/d/notes/pic.png'],
    ['a name in a subfolder, with a leading ".."', './img/a.png', '/d/notes/img/a.png'],
    ['a step up', '../up.png', '/d/up.png'],
    ['more steps up than the path has', '../../../../top.png', '/top.png'],
    ['percent escapes', '%E5%9B%BE%20%E7%89%87.png', '/d/notes/图 片.png'],
    ['a space, written in angle brackets', '<图 片.png>', '/d/notes/图 片.png'],
    ['an ampersand, which the HTML escapes', 'a&b.png', '/d/notes/a&b.png'],
  ])('embeds a relative picture address (%s) from the document\'s folder', async (_, address, path) => {
    const loadPicture = vi.fn((_path: string) => Promise.resolve('data:image/png;base64,Uw=='));
    const { html, missingPictures } = await exported(`![p](${address})`, loadPicture, 'a.md', '/d/notes');
    expect(loadPicture.mock.calls).toEqual([[path]]);
    expect(Array.from(parse(html).images, (img) => img.getAttribute('src'))).toEqual(['data:image/png;base64,Uw==']);
    expect(missingPictures).toEqual([]);
  });

  it('leaves out the relative picture addresses of an untitled document, each named once in the message', async () => {
    const loadPicture = vi.fn((_path: string) => Promise.resolve('data:image/png;base64,AAAA'));
    const { html, missingPictures } = await exported(
      '![one](pic.png) ![again](pic.png) ![two](<img/图 片.png>) ![amp](a&b.png) ![abs](/d/ok.png)',
      loadPicture,
      '未命名.md',
      null,
    );
    // No address of them is left anywhere in the file, encoded or not.
    expect(Array.from(parse(html).images, (img) => img.getAttribute('src'))).toEqual(['', '', '', '', 'data:image/png;base64,AAAA']);
    expect(html).not.toMatch(/pic\.png|%E5%9B%BE|a&amp;b/);
    expect(loadPicture.mock.calls.map(([path]) => path)).toEqual(['/d/ok.png']);
    expect(missingPictures).toEqual(['pic.png', 'img/图 片.png', 'a&b.png'].map((path) => ({ path, reason: unresolvedReason(path) })));
    expect(exportedMessage('/out/a.html', missingPictures.slice(0, 1))).toBe(
      '已导出 /out/a.html（1 张图片未能嵌入：相对地址 pic.png 无法解析：文档尚未保存到文件夹）',
    );
  });

  it('does not let the text of a document pose as a picture of its own', async () => {
    const loadPicture = vi.fn(() => Promise.resolve('data:image/png;base64,AAAA'));
    const { html } = await exported('velumen-picture-0 and ![x](/p.png) velumen-picture-0', loadPicture);
    expect(parse(html).body.textContent).toContain('velumen-picture-0 and  velumen-picture-0');
    expect(html.match(/data:image\/png/g)).toHaveLength(1);
  });
});

describe('headings kept with what follows them', () => {
  it.each([
    ['<h2>a</h2><p>b</p><p>c</p>', '<div class="keep-with-next"><h2>a</h2><p>b</p></div><p>c</p>'],
    ['<h1>a</h1><h2>b</h2><pre>c</pre>', '<div class="keep-with-next"><h1>a</h1><h2>b</h2><pre>c</pre></div>'],
    ['<p>a</p><h3>b</h3>', '<p>a</p><div class="keep-with-next"><h3>b</h3></div>'],
    ['<h2>a</h2>\n<p>b</p>\n<h2>c</h2>\n<p>d</p>\n', '<div class="keep-with-next"><h2>a</h2><p>b</p></div>\n\n<div class="keep-with-next"><h2>c</h2><p>d</p></div>\n\n'],
    ['<blockquote><h2>a</h2><p>b</p></blockquote>', '<blockquote><h2>a</h2><p>b</p></blockquote>'],
  ])('%s', (html, kept) => {
    expect(keepHeadingsWithNext(html)).toBe(kept);
  });
});

describe('printed families', () => {
  // Installed: Noto in its regular and bold styles, DejaVu Sans Mono in all four.
  const installed: Record<string, string[]> = {
    'Noto Sans CJK SC': ['regular', 'bold'],
    'DejaVu Sans Mono': ['regular', 'bold', 'italic', 'bold-italic'],
  };
  const load = vi.fn<FaceLoader>(async (family, style, text) =>
    installed[family]?.includes(style) ? { type: 'font/ttf', data: btoa(`${family}/${style}/${text.length}`) } : null,
  );

  it('reads the names of a family list, quoted or not, and tells the generic ones', () => {
    expect(familyNames(' "Noto Sans CJK SC",  Microsoft  YaHei ,sans-serif, \'A "B\', Monospace,')).toEqual([
      { name: 'Noto Sans CJK SC', generic: false },
      { name: 'Microsoft YaHei', generic: false },
      { name: 'sans-serif', generic: true },
      { name: 'A "B', generic: false },
      { name: 'Monospace', generic: true },
    ]);
  });

  it('brings the faces each installed family has, and leaves out the families that are not installed', async () => {
    load.mockClear();
    const { rules, lists } = await printedFamilies(
      ['"Noto Sans CJK SC", "Microsoft YaHei", sans-serif', '"DejaVu Sans Mono", "Noto Sans CJK SC", Consolas, monospace'],
      '文字',
      load,
    );
    expect(lists).toEqual(['"Noto Sans CJK SC", sans-serif', '"DejaVu Sans Mono", "Noto Sans CJK SC", monospace']);
    const faces = [...rules.matchAll(/font-family: "([^"]+)"; font-weight: (\d+); font-style: (\w+); src: url\(data:font\/ttf;base64,([^)]*)\) format\("truetype"\)/g)]
      .map(([, family, weight, style, data]) => [family, weight, style, atob(data)]);
    expect(faces).toEqual([
      ['Noto Sans CJK SC', '400', 'normal', 'Noto Sans CJK SC/regular/2'],
      ['Noto Sans CJK SC', '700', 'normal', 'Noto Sans CJK SC/bold/2'],
      ['DejaVu Sans Mono', '400', 'normal', 'DejaVu Sans Mono/regular/2'],
      ['DejaVu Sans Mono', '700', 'normal', 'DejaVu Sans Mono/bold/2'],
      ['DejaVu Sans Mono', '400', 'italic', 'DejaVu Sans Mono/italic/2'],
      ['DejaVu Sans Mono', '700', 'italic', 'DejaVu Sans Mono/bold-italic/2'],
    ]);
    // Each family is asked for once, and a family without a regular face for nothing more.
    expect(load.mock.calls.filter(([family]) => family === 'Noto Sans CJK SC')).toHaveLength(4);
    expect(load.mock.calls.filter(([family]) => family === 'Consolas').map(([, style]) => style)).toEqual(['regular']);
  });

  it('fails when a face cannot be cut, instead of printing with whole faces', async () => {
    const failing: FaceLoader = async () => Promise.reject(new Error('cannot cut the face Noto Sans CJK SC'));
    await expect(printedFamilies(['"Noto Sans CJK SC", sans-serif'], 'a', failing)).rejects.toThrow('cannot cut the face');
  });

  it('cuts to the document\'s characters, each once, with ASCII and the marks the renderer adds', () => {
    const characters = printedCharacters('# 标题\n\n正文正文 😀\r\n\t');
    expect([...characters].filter((c) => c === '正')).toHaveLength(1);
    expect(characters).toContain('标');
    expect(characters).toContain('😀');
    expect(characters).toContain('~');
    expect(characters).toContain('↩');
    expect(characters).not.toMatch(/[\n\r\t]/);
  });
});

describe('printed pictures', () => {
  it.each([
    [2400, 1600, 680, { width: 680, height: 453 }],
    [680, 10, 680, { width: 680, height: 10 }],
    [300, 200, 680, { width: 300, height: 200 }],
    [5000, 1, 680, { width: 680, height: 1 }],
    [0, 0, 680, { width: 0, height: 0 }],
  ])('draws %i × %i at most %i wide as %j', (width, height, max, fitted) => {
    expect(fittedSize(width, height, max)).toEqual(fitted);
  });
});

describe('the exported styles', () => {
  it('keeps only the WOFF2 file of each font face, as data, and leaves faces without one alone', async () => {
    const css =
      '.a{color:red}@font-face{font-family:KaTeX_Main;src:url(/assets/Main.woff2) format("woff2"),url(/assets/Main.woff) format("woff");font-weight:400}' +
      '@font-face{font-family:Other;src:url(/assets/Other.ttf) format("truetype")}.b{color:blue}';
    const loadFont = vi.fn((url: string) => Promise.resolve(`data:font/woff2;base64,${btoa(url)}`));
    const out = await embedFonts(css, loadFont);
    expect(out).toBe(
      `.a{color:red}@font-face{font-family:KaTeX_Main;src:url(data:font/woff2;base64,${btoa('/assets/Main.woff2')}) format("woff2");font-weight:400}` +
        '@font-face{font-family:Other;src:url(/assets/Other.ttf) format("truetype")}.b{color:blue}',
    );
    expect(loadFont).toHaveBeenCalledTimes(1);
  });

  it('fails when a font cannot be had, instead of writing a page without it', async () => {
    const css = '@font-face{font-family:KaTeX_Main;src:url(/assets/Main.woff2) format("woff2")}';
    await expect(embedFonts(css, () => Promise.reject(new Error('font /assets/Main.woff2: 404')))).rejects.toThrow('404');
  });

  it.each([
    ['dark', '--bg: #1a1a1a;'],
    ['light', '--bg: #f5f5f5;'],
    ['no-such-theme', '--bg: #f5f5f5;'],
  ])('sets the palette of the %s theme', (theme, line) => {
    const rules = variableRules(theme, { fontSize: '16px', fontFamily: '', lineHeight: '1.8' });
    expect(rules).toContain(line);
    expect(rules).toContain('--editor-font-size: 16px;');
    expect(rules).toContain('--editor-line-height: 1.8;');
    expect(rules).not.toContain('--editor-font-family');
  });
});
