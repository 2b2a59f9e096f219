import { describe, expect, it, vi } from 'vitest';
import { buildExportPage, type PictureLoader } from '../../ui/export/export-document';
import { embedFonts, variableRules } from '../../ui/export/export-styles';

const noPictures: PictureLoader = () => Promise.reject(new Error('no pictures here'));

async function exported(markdown: string, loadPicture: PictureLoader = noPictures, fileName = 'notes.md') {
  return buildExportPage({ markdown, fileName, styles: '/* styles */', loadPicture });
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

  it('embeds local pictures as data, reads each file once, and leaves network pictures alone', async () => {
    const data: Record<string, string> = { '/pics/a.png': 'data:image/png;base64,QQ==', 'C:/pics/图.png': 'data:image/png;base64,Qg==' };
    const loadPicture = vi.fn((path: string) => Promise.resolve(data[path] ?? 'data:,unexpected'));
    const { html, missingPictures } = await exported(
      '![a](/pics/a.png) ![again](/pics/a.png) ![b](C:/pics/图.png) ![web](https://example.org/w.png) ![rel](pics/r.png)',
      loadPicture,
    );
    const sources = Array.from(parse(html).images, (img) => img.getAttribute('src'));
    expect(sources).toEqual([
      'data:image/png;base64,QQ==',
      'data:image/png;base64,QQ==',
      'data:image/png;base64,Qg==',
      'https://example.org/w.png',
      'pics/r.png',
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

  it('does not let the text of a document pose as a picture of its own', async () => {
    const loadPicture = vi.fn(() => Promise.resolve('data:image/png;base64,AAAA'));
    const { html } = await exported('velumen-picture-0 and ![x](/p.png) velumen-picture-0', loadPicture);
    expect(parse(html).body.textContent).toContain('velumen-picture-0 and  velumen-picture-0');
    expect(html.match(/data:image\/png/g)).toHaveLength(1);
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
