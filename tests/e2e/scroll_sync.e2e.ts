// The source pane and the preview follow each other block to block in a megabyte: at any place
// the section at the top of one is the section at the top of the other, whichever is scrolled.
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { makeDocument } from '../../bench/pipeline/corpus';
import { launch, newProfile, type App, type Profile } from './app';

describe('scroll sync', () => {
  let profile: Profile;
  let app: App;
  const js = <T>(script: string, ...args: unknown[]) => app.driver.executeScript<T>(script, ...args);
  const settle = () =>
    app.driver.executeAsyncScript(
      'const done = arguments[0]; requestAnimationFrame(() => requestAnimationFrame(() => setTimeout(() => requestAnimationFrame(() => requestAnimationFrame(done)), 50)));',
    );

  /** The section ("第 N 节") each pane shows at its top: the last heading at or above the top. */
  const sections = () =>
    js<{ source: number; preview: number }>(`
      const text = window.velumenSource.text().split('\\n');
      const gutter = [...document.querySelectorAll('#source-pane .cm-lineNumbers .cm-gutterElement')];
      const scroller = document.querySelector('#source-pane .cm-scroller').getBoundingClientRect();
      const first = gutter.find((g) => g.getBoundingClientRect().bottom > scroller.top + 1 && /^\\d+$/.test(g.textContent));
      let line = Number(first.textContent) - 1;
      let source = -1;
      for (; line >= 0; line--) { const m = /^## 第 (\\d+) 节/.exec(text[line]); if (m) { source = Number(m[1]); break; } }
      const pane = document.getElementById('preview-pane').getBoundingClientRect();
      let preview = -1;
      for (const h of document.querySelectorAll('#preview h2')) {
        const m = /^第 (\\d+) 节/.exec(h.textContent);
        if (m && h.getBoundingClientRect().top <= pane.top + 4) preview = Number(m[1]);
      }
      return { source, preview };`);

  beforeAll(async () => {
    profile = newProfile();
    app = await launch(profile);
    await js(`const select = document.getElementById('mode-select'); select.value = 'split'; select.dispatchEvent(new Event('change'));`);
    await js('window.velumenSource.edit(arguments[0])', makeDocument(1_000_000));
    await settle();
  });
  afterAll(async () => {
    await app?.quit();
    profile?.dispose();
  });

  it.each([0.2, 0.5, 0.8])('shows the source section at the top of the preview, scrolled to %f of the source', async (share) => {
    await js(`const s = document.querySelector('#source-pane .cm-scroller'); s.scrollTop = arguments[0] * (s.scrollHeight - s.clientHeight);`, share);
    await settle();
    const { source, preview } = await sections();
    expect(source).toBeGreaterThan(0);
    expect(Math.abs(preview - source)).toBeLessThanOrEqual(1);
  });

  it.each([0.3, 0.65])('moves the source to the preview section, scrolled to %f of the preview', async (share) => {
    await js(`const p = document.getElementById('preview-pane'); p.scrollTop = arguments[0] * (p.scrollHeight - p.clientHeight);`, share);
    await settle();
    const { source, preview } = await sections();
    expect(preview).toBeGreaterThan(0);
    expect(Math.abs(preview - source)).toBeLessThanOrEqual(1);
  });
});

describe('the place reached in the preview alone', () => {
  let profile: Profile;
  let app: App;
  const js = <T>(script: string, ...args: unknown[]) => app.driver.executeScript<T>(script, ...args);
  const choose = (mode: string) =>
    js(`const select = document.getElementById('mode-select'); select.value = arguments[0]; select.dispatchEvent(new Event('change'));`, mode);
  const settle = () =>
    app.driver.executeAsyncScript(
      'const done = arguments[0]; requestAnimationFrame(() => requestAnimationFrame(() => setTimeout(() => requestAnimationFrame(() => requestAnimationFrame(done)), 50)));',
    );

  beforeAll(async () => {
    profile = newProfile();
    app = await launch(profile);
    await choose('split');
    await js('window.velumenSource.edit(arguments[0])', makeDocument(1_000_000));
    await settle();
  });
  afterAll(async () => {
    await app?.quit();
    profile?.dispose();
  });

  it('comes to the source pane when it is shown again', async () => {
    await choose('preview');
    await settle();
    await js(`const p = document.getElementById('preview-pane'); p.scrollTop = 0.4 * (p.scrollHeight - p.clientHeight);`);
    await settle();
    const shown = await js<number>(`
      const pane = document.getElementById('preview-pane').getBoundingClientRect();
      let found = -1;
      for (const h of document.querySelectorAll('#preview h2')) {
        const m = /^第 (\\d+) 节/.exec(h.textContent);
        if (m && h.getBoundingClientRect().top <= pane.top + 4) found = Number(m[1]);
      }
      return found;`);
    expect(shown).toBeGreaterThan(0);
    await choose('edit');
    await settle();
    const inSource = await js<number>(`
      const text = window.velumenSource.text().split('\\n');
      const gutter = [...document.querySelectorAll('#source-pane .cm-lineNumbers .cm-gutterElement')];
      const scroller = document.querySelector('#source-pane .cm-scroller').getBoundingClientRect();
      const first = gutter.find((g) => g.getBoundingClientRect().bottom > scroller.top + 1 && /^\\d+$/.test(g.textContent));
      for (let line = Number(first.textContent) - 1; line >= 0; line--) { const m = /^## 第 (\\d+) 节/.exec(text[line]); if (m) return Number(m[1]); }
      return -1;`);
    expect(Math.abs(inSource - shown)).toBeLessThanOrEqual(1);
  });
});
