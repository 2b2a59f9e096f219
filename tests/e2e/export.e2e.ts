// Export to HTML and PDF on the real program: the native save chooser, the written files, the
// exported page shown by the engine itself, and the printed pages read back with poppler.
import { execFileSync } from 'node:child_process';
import { existsSync, mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { launch, newProfile, type App, type Profile } from './app';
import { chooseInChooser, openChooser, waitForState } from './files';
import { setSource } from './page';

let profile: Profile;
let folder: string;
let app: App;

beforeAll(async () => {
  profile = newProfile();
  folder = path.join(profile.home, 'docs');
  mkdirSync(folder);
  execFileSync('convert', ['-size', '40x30', 'xc:#3070c0', path.join(folder, '图.png')]);
  // Named like a picture, but text: the host must refuse to embed it.
  writeFileSync(path.join(folder, 'fake.png'), 'not a picture\n');
  app = await launch(profile);
});
afterAll(async () => {
  await app?.quit();
  profile?.dispose();
});

async function exportThroughChooser(button: string, target: string): Promise<string> {
  await chooseInChooser(app, await openChooser(app, button), target, false);
  const state = await waitForState(app.driver, (s) => /^(已导出|导出失败)/.test(s.status), 60_000);
  // The status names what went wrong when the file is missing.
  expect(existsSync(target), state.status).toBe(true);
  return state.status;
}

describe('export to HTML', () => {
  let target: string;
  let status: string;
  let html: string;

  beforeAll(async () => {
    const picture = path.join(folder, '图.png');
    const fake = path.join(folder, 'fake.png');
    await setSource(
      app.driver,
      `# 报告 <b>&amp; "引号"\n\n能量 $E=mc^2$ 与积分：\n\n$$\n\\int_0^1 x^2\\,dx\n$$\n\n![图](${picture})\n\n![假](${fake})\n`,
    );
    // Typed names stay ASCII: xdotool types other characters by remapping a key on the fly,
    // which now and then loses one.
    target = path.join(folder, 'report.html');
    status = await exportThroughChooser('btn-export-html', target);
    html = readFileSync(target, 'utf8');
  });

  it('writes one self-contained HTML5 file and says so, naming the picture it could not embed', () => {
    expect(status).toMatch(new RegExp(`^已导出 ${target.replace(/[.*+?^${}()|[\]\\]/g, '\\$&')}（1 张图片未能嵌入：not a picture: `));
    expect(html.startsWith('<!DOCTYPE html>\n<html lang="zh-CN">')).toBe(true);
    expect(html).toContain('<title>报告 &#60;b&#62;&#38; &#34;引号&#34;</title>');
    // Nothing of the program's own addresses, nothing but data for fonts and pictures.
    expect(html).not.toMatch(/asset\.localhost|velumen:\/\/|\/assets\//);
    expect(html).toContain('data:image/png;base64,');
    expect(html).toContain('data:font/woff2;base64,');
  });

  it('shows the formulas in KaTeX fonts and the picture, with no request outside the file', async () => {
    // The engine shows the file in a frame of its own document, under the file's own policy.
    const seen = await app.driver.executeAsyncScript<{
      katexFaces: string[];
      family: string;
      displays: number;
      pictures: { data: boolean; width: number }[];
      requests: string[];
    }>(
      `const [html, done] = arguments;
       // Written into an empty frame: the window never navigates, and the file's own policy
       // governs what the frame may load.
       const frame = document.createElement('iframe');
       frame.style.cssText = 'position:fixed;left:0;top:0;width:800px;height:600px;z-index:99';
       document.body.append(frame);
       const doc = frame.contentDocument;
       doc.open();
       doc.write(html);
       doc.close();
       (async () => {
         await doc.fonts.ready;
         await Promise.all([...doc.images].map((img) => (img.getAttribute('src') ? img.decode().catch(() => null) : null)));
         const result = {
           katexFaces: [...new Set([...doc.fonts].filter((f) => f.status === 'loaded' && f.family.includes('KaTeX')).map((f) => f.family))],
           family: frame.contentWindow.getComputedStyle(doc.querySelector('.katex')).fontFamily,
           displays: doc.querySelectorAll('.katex-display').length,
           pictures: [...doc.images].map((img) => ({ data: img.src.startsWith('data:image/png'), width: img.naturalWidth })),
           requests: frame.contentWindow.performance.getEntriesByType('resource').map((e) => e.name),
         };
         frame.remove();
         done(result);
       })();`,
      html,
    );
    expect(seen.katexFaces).toEqual(expect.arrayContaining(['KaTeX_Main', 'KaTeX_Math']));
    expect(seen.family).toMatch(/^"?KaTeX_Main/);
    expect(seen.displays).toBe(1);
    expect(seen.pictures).toEqual([{ data: true, width: 40 }, { data: false, width: 0 }]);
    expect(seen.requests).toEqual([]);
  });
});

describe('export to PDF', () => {
  const blocks = 6;
  const blockLines = 16;
  let target: string;
  let status: string;

  beforeAll(async () => {
    const code = Array.from({ length: blocks }, (_, b) =>
      ['```', ...Array.from({ length: blockLines }, (_, l) => `block${b}line${l} = ${l}`), '```'].join('\n'),
    ).join('\n\n第几段文字。\n\n');
    await setSource(app.driver, `# 打印标题\n\n正文 $a^2+b^2=c^2$ 结束。\n\n${code}\n\n| 列一 | 列二 |\n|---|---|\n| 甲 | 乙 |\n`);
    target = path.join(folder, 'printed.pdf');
    status = await exportThroughChooser('btn-export-pdf', target);
  });

  function pageText(page: number): string {
    return execFileSync('pdftotext', ['-f', String(page), '-l', String(page), '-layout', target, '-'], { encoding: 'utf8' });
  }

  it('prints A4 pages with the text, each code block whole on one page', () => {
    expect(status).toBe(`已导出 ${target}`);
    expect(existsSync(target)).toBe(true);
    const info = execFileSync('pdfinfo', [target], { encoding: 'utf8' });
    const pages = Number(/^Pages:\s+(\d+)/m.exec(info)?.[1]);
    // A4 is 595 x 842 points.
    expect(info).toMatch(/^Page size:\s+595(\.\d+)? x 842(\.\d+)? pts/m);
    const texts = Array.from({ length: pages }, (_, i) => pageText(i + 1));
    expect(texts[0]).toContain('打印标题');
    expect(texts[0]).toContain('正文');
    for (let b = 0; b < blocks; b++) {
      const first = texts.findIndex((t) => t.includes(`block${b}line0 `));
      const last = texts.findIndex((t) => t.includes(`block${b}line${blockLines - 1} `));
      expect({ block: b, first }).toEqual({ block: b, first: expect.any(Number) });
      expect(first).toBeGreaterThanOrEqual(0);
      expect({ block: b, last }).toEqual({ block: b, last: first });
    }
    // The document fills more than one page, and the last page holds its end: no empty page.
    expect(pages).toBeGreaterThan(1);
    expect(texts[pages - 1]).toContain('列二');
  });
});

// A Chinese desktop names GTK's print-to-file printer in Chinese: the printer is found by what it
// is, not by its English name.
describe('export to PDF under a Chinese locale', () => {
  const chinese = { LANG: 'zh_CN.UTF-8', GTK_IM_MODULE: 'gtk-im-context-simple' };
  let zhProfile: Profile;
  let zhApp: App;

  beforeAll(async () => {
    // Without the locale, GTK falls back to English and this would prove nothing.
    expect(execFileSync('locale', ['-a'], { encoding: 'utf8' }).split('\n')).toContain('zh_CN.utf8');
    zhProfile = newProfile();
    mkdirSync(path.join(zhProfile.home, 'docs'));
    zhApp = await launch(zhProfile, chinese);
  });
  afterAll(async () => {
    await zhApp?.quit();
    zhProfile?.dispose();
  });

  it('prints the document to the chosen file and says so', async () => {
    await setSource(zhApp.driver, '# 中文标题\n\n春眠不觉晓，处处闻啼鸟。\n');
    const target = path.join(zhProfile.home, 'docs', 'zh.pdf');
    await chooseInChooser(zhApp, await openChooser(zhApp, 'btn-export-pdf'), target, false);
    const state = await waitForState(zhApp.driver, (s) => /^(已导出|导出失败)/.test(s.status), 60_000);
    expect(state.status).toBe(`已导出 ${target}`);
    const text = execFileSync('pdftotext', ['-layout', target, '-'], { encoding: 'utf8' });
    expect(text).toContain('中文标题');
    expect(text).toContain('春眠不觉晓');
  });
});
