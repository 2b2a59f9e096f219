// Text nested deeper than the parser's limit of 100 levels is shown as text, and what follows it
// renders as it would have.
import { describe, expect, it } from 'vitest';
import { createMarkdownRenderer } from '../../../ui/markdown/renderer';

const renderer = createMarkdownRenderer();

function renderDom(text: string): HTMLElement {
  const el = document.createElement('div');
  el.innerHTML = renderer.render(text);
  return el;
}

const quotes = (levels: number) => '>'.repeat(levels);
const bullets = (levels: number) => '- '.repeat(levels);
const indentedList = (levels: number, last: string) =>
  Array.from({ length: levels }, (_, i) => `${'  '.repeat(i)}- ${i === levels - 1 ? last : `level ${i}`}`).join('\n');

describe('content nested past the limit', () => {
  it.each([
    ['150 quotes on one line', `${quotes(150)} deep text`],
    ['10,000 quotes on one line', `${quotes(10_000)} deep text`],
    ['80 list levels on one line', `${bullets(80)}deep text`],
    ['5,000 list levels on one line', `${bullets(5_000)}deep text`],
    ['120 indented list levels', indentedList(120, 'deep text')],
    ['quotes, lists and numbers mixed', `${'> - 1. '.repeat(60)}deep text`],
    ['quotes over two lines', `${quotes(200)} the line before\n${quotes(200)} deep text`],
  ])('keeps its text, and renders what follows: %s', (_name, deep) => {
    const el = renderDom(`before\n\n${deep}\n\nafter **bold**`);
    expect(el.textContent).toContain('deep text');
    expect(el.querySelector(':scope > p:first-child')?.textContent).toBe('before');
    // What follows is a paragraph of the document again, not swallowed by the deep container.
    expect(el.querySelector(':scope > p:last-child')?.innerHTML).toBe('after <strong>bold</strong>');
  });

  it('shows the markers past the limit as the text they are', () => {
    const p = [...renderDom(`${quotes(130)} deep`).querySelectorAll('p')].at(-1)!;
    expect(p.textContent).toBe(`${quotes(30)} deep`);
    expect(renderDom(`${quotes(130)} deep`).querySelectorAll('blockquote')).toHaveLength(100);
  });

  it('ends a deep list item where its indentation ends: its siblings and parents stay in place', () => {
    const deep = indentedList(60, 'deepest');
    const el = renderDom(`${deep}\n${'  '.repeat(59)}  more of the deepest\n${'  '.repeat(10)}- back at 11\n- back at 1`);
    expect(el.textContent).toContain('more of the deepest');
    const items = [...el.querySelectorAll('li')];
    const depth = (li: Element) => {
      let n = 0;
      for (let at: Element | null = li; at && at !== el; at = at.parentElement) if (at.tagName === 'LI') n++;
      return n;
    };
    const item = (text: string) => items.find((li) => li.firstChild?.textContent?.trim() === text)!;
    expect(depth(item('back at 11'))).toBe(11);
    expect(depth(item('back at 1'))).toBe(1);
  });
});
