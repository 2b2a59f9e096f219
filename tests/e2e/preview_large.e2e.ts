// A large document's preview in the real program: only blocks near the view are drawn, and they
// are the whole render's blocks at that place, at the top, in the middle and at the end; typing
// in a drawn block redraws it.
import { describe, expect, it } from 'vitest';
import { makeDocument } from '../../bench/pipeline/corpus';
import { createMarkdownRenderer } from '../../ui/markdown/renderer';
import { withApp } from './app';

// Pictures differ only in their addresses, which text content leaves out.
const render = (text: string) => createMarkdownRenderer().render(text, (path) => `file://${path}`);

interface Drawn {
  /** Where the drawn blocks' text contents sit in the whole render's, or -1. */
  at: number;
  drawn: number;
  total: number;
  /** Whether drawn blocks reach over the pane's view from top to bottom. */
  covers: boolean;
}

// The drawn blocks against the whole render made from `arguments[0]`, in the page's engine.
const compare = `
const preview = document.getElementById('preview');
const pane = document.getElementById('preview-pane');
const whole = document.createElement('div');
whole.innerHTML = arguments[0];
const texts = [...whole.children].map((el) => el.textContent);
const drawn = [...preview.children].filter((el) => !el.classList.contains('preview-spacer'));
const seen = drawn.map((el) => el.textContent);
let at = -1;
for (let i = 0; i + seen.length <= texts.length && at === -1; i++) {
  if (seen.every((t, k) => t === texts[i + k])) at = i;
}
const view = pane.getBoundingClientRect();
const top = drawn.length ? drawn[0].getBoundingClientRect().top : Infinity;
const bottom = drawn.length ? drawn[drawn.length - 1].getBoundingClientRect().bottom : -Infinity;
const end = at + seen.length === texts.length;
return { at, drawn: seen.length, total: texts.length, covers: (at === 0 || top <= view.top) && (end || bottom >= view.bottom) };`;

describe('the preview of a large document', () => {
  const app = withApp();
  const js = <T>(script: string, ...args: unknown[]) => app.driver.executeScript<T>(script, ...args);

  /**
   * Waits until the drawn blocks are the whole render's and reach over the view, and, with
   * `atEnd`, are its last ones (the outline may still be on its way down the document).
   */
  async function drawnPart(expected: string, atEnd = false): Promise<Drawn> {
    let last: Drawn | null = null;
    try {
      await app.driver.wait(async () => {
        last = await js<Drawn>(compare, expected);
        return last.at !== -1 && last.covers && (!atEnd || last.at + last.drawn === last.total);
      }, 30_000);
    } catch {
      // The assertions below tell what was wrong.
    }
    return last!;
  }

  /** Scrolls the source to `share` of its range; the preview follows in proportion. */
  const scrollSource = (share: number) =>
    js(`const s = document.querySelector('#source-wrap .cm-scroller');
        s.scrollTop = (s.scrollHeight - s.clientHeight) * arguments[0];`, share);

  it('shows the right blocks at the top, in the middle and at the end, and follows typing', async () => {
    await app.driver.manage().setTimeouts({ script: 120_000 });
    const text = makeDocument(1_000_000);
    await js(`window.velumenSource.edit(arguments[0]);`, text);
    const expected = render(text);

    const top = await drawnPart(expected);
    expect(top.at).toBe(0);
    expect(top.covers).toBe(true);
    expect(top.drawn).toBeLessThan(top.total / 20);

    await scrollSource(0.5);
    const middle = await drawnPart(expected);
    expect(middle.at).toBeGreaterThan(top.total / 4);
    expect(middle.at).toBeLessThan((top.total * 3) / 4);
    expect(middle.covers).toBe(true);
    expect(middle.drawn).toBeLessThan(top.total / 20);

    await scrollSource(1);
    const end = await drawnPart(expected, true);
    expect(end.at + end.drawn).toBe(end.total);
    expect(end.covers).toBe(true);

    // Typing at the end of the text, which stays in view.
    await js(`window.velumenSource.select(arguments[0], arguments[0], true); document.querySelector('#source-wrap .cm-content').focus();`, text.length);
    await js(`document.execCommand('insertText', false, '\\n\\nTyped **closing** words');`);
    const typed = await js<string>(`return window.velumenSource.text();`);
    expect(typed.endsWith('Typed **closing** words')).toBe(true);
    const after = await drawnPart(render(typed), true);
    expect(after.at + after.drawn).toBe(after.total);
    const lastBlock = await js<string>(
      `const blocks = [...document.getElementById('preview').children].filter((el) => !el.classList.contains('preview-spacer'));
       return blocks[blocks.length - 1].outerHTML;`,
    );
    expect(lastBlock).toBe('<p>Typed <strong>closing</strong> words</p>');
  });
});
