import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { StateEffect } from '@codemirror/state';
import { EditorView } from '@codemirror/view';
import { jumpToLine, lineOffset, outlineEntries, refreshOutline, resetOutline } from '../../../ui/source/outline';
import { sourceView } from '../../../ui/source/view';
import { loadPage, putSource, sourceSelection, type Fixture } from '../support/page';

describe('outline entries', () => {
  it.each([
    ['no headings', 'text\nmore', []],
    ['level 1 with spaces trimmed', '#   Title  ', [{ level: 1, title: 'Title', line: 0 }]],
    ['level 2 after a tab', '##\tTwo', [{ level: 2, title: 'Two', line: 0 }]],
    ['level 6', '###### Six', [{ level: 6, title: 'Six', line: 0 }]],
    ['seven hashes', '####### Seven', []],
    ['no white space', '#Tight', []],
    ['lone hash', '#', []],
    ['markers kept', '## **Bold** ##', [{ level: 2, title: '**Bold** ##', line: 0 }]],
    ['setext underline ignored', 'Title\n=====\nSub\n---', []],
    ['inside a code fence', '```\n# Code\n```', [{ level: 1, title: 'Code', line: 1 }]],
    [
      'line indexes',
      'intro\n# A\n\n## B\ntext\n### C',
      [
        { level: 1, title: 'A', line: 1 },
        { level: 2, title: 'B', line: 3 },
        { level: 3, title: 'C', line: 5 },
      ],
    ],
  ])('%s', (_name, text, entries) => {
    expect(outlineEntries(text)).toEqual(entries);
  });

  it.each([
    [0, 0],
    [1, 4],
    [2, 5],
    [3, 8],
    [9, 8],
  ])('line %i starts at %i', (line, offset) => {
    expect(lineOffset('abc\n\nxyz', line)).toBe(offset);
  });
});

describe('the outline panel', () => {
  let fx: Fixture;
  beforeEach(() => {
    fx = loadPage();
  });

  it('lists headings with level classes and tooltips, or one empty note', () => {
    putSource('# One\n<b>\n##  Two <i>  ');
    refreshOutline();
    const items = [...fx.page.outlineList.children] as HTMLElement[];
    expect(items.map((li) => [li.className, li.textContent, li.title])).toEqual([
      ['outline-item level-1', 'One', 'One'],
      ['outline-item level-2', 'Two <i>', 'Two <i>'],
    ]);
    putSource('none');
    refreshOutline();
    expect(fx.page.outlineList.innerHTML).toBe('<li class="side-empty">暂无标题</li>');
  });

  /** Counts the source pane's transactions that carry effects from now on: here only requests to scroll. */
  function countScrollRequests(): () => number {
    let requests = 0;
    sourceView().dispatch({
      effects: StateEffect.appendConfig.of(
        EditorView.updateListener.of((update) => {
          requests += update.transactions.filter((tr) => tr.effects.length > 0).length;
        }),
      ),
    });
    requests = 0;
    return () => requests;
  }

  it('jumps to a heading: caret at its line start, its line brought into view, also when already there', () => {
    const { source, outlineList } = fx.page;
    const lines = Array.from({ length: 3000 }, (_, i) => (i === 2500 ? '## Far' : i === 1 ? '# Near' : `line ${i}`));
    putSource(lines.join('\n'), 0);
    refreshOutline();
    const drawn = (offset: number) => sourceView().viewport.from <= offset && offset <= sourceView().viewport.to;
    const scrolls = countScrollRequests();
    const [near, far] = [...outlineList.children] as HTMLElement[];
    const farOffset = lines.slice(0, 2500).join('\n').length + 1;
    expect(drawn(farOffset)).toBe(false);
    far.click();
    expect(sourceSelection()).toEqual([farOffset, farOffset]);
    expect(document.activeElement).toBe(source);
    expect([drawn(farOffset), scrolls()]).toEqual([true, 1]);
    far.click();
    expect([drawn(farOffset), scrolls()]).toEqual([true, 2]);
    near.click();
    expect(sourceSelection()).toEqual([lines[0].length + 1, lines[0].length + 1]);
    expect([drawn(lines[0].length + 1), drawn(farOffset), scrolls()]).toEqual([true, false, 3]);
  });

  const withLinesAbove = 'new\nlines\n# A\nmore text\n## B';

  it('keeps its items while the headings stay, and a click finds its heading after lines were inserted above', () => {
    const { outlineList } = fx.page;
    putSource('# A\ntext\n## B', 0);
    refreshOutline();
    const items = [...outlineList.children] as HTMLElement[];
    putSource(withLinesAbove, 0);
    refreshOutline();
    expect(outlineList.children[0]).toBe(items[0]);
    expect(outlineList.children[1]).toBe(items[1]);
    items[1].click();
    expect(sourceSelection()[0]).toBe(withLinesAbove.indexOf('## B'));
  });

  it('finds the heading in the text when clicked after the outline forgot its headings', () => {
    putSource('# A\ntext\n## B', 0);
    refreshOutline();
    putSource(withLinesAbove, 0);
    resetOutline();
    (fx.page.outlineList.children[1] as HTMLElement).click();
    expect(sourceSelection()[0]).toBe(withLinesAbove.indexOf('## B'));
  });

  it.each([
    ['a level changes', '# A\n## B\n## C', '# A\n### B\n## C'],
    ['a title changes', '# A\n## B\n## C', '# A\n## Bx\n## C'],
    ['a heading comes in', '# A\n## C', '# A\n## B\n## C'],
    ['a heading goes', '# A\n## B\n## C', '# A\n## C'],
    ['every heading changes', '# A\n## B', '## X\n# Y\n### Z'],
    ['the last heading goes', '# A', 'text'],
    ['the first heading comes', 'text', '# A'],
  ])('shows the new headings when %s, and keeps the items of those that stayed', (_, before, after) => {
    const { outlineList } = fx.page;
    putSource(before, 0);
    refreshOutline();
    const items = new Map([...outlineList.querySelectorAll('.outline-item')].map((item) => [item.textContent, item]));
    putSource(after, 0);
    refreshOutline();
    const shown = [...outlineList.children] as HTMLElement[];
    const expected = outlineEntries(after);
    expect(shown.map((item) => [item.className, item.textContent])).toEqual(
      expected.length ? expected.map((e) => [`outline-item level-${e.level}`, e.title]) : [['side-empty', '暂无标题']],
    );
    const kept = outlineEntries(before).filter((b) => expected.some((e) => e.level === b.level && e.title === b.title));
    for (const { title } of kept) {
      expect(shown.find((item) => item.textContent === title)).toBe(items.get(title));
    }
    // Each item still jumps to its own heading.
    shown.at(-1)?.click();
    if (expected.length) expect(sourceSelection()[0]).toBe(lineOffset(after, expected.at(-1)!.line));
  });

  it('jumps to the end of the text for a line index past the end', () => {
    putSource('a\nb', 0);
    jumpToLine(7);
    expect(sourceSelection()).toEqual([3, 3]);
  });
});

describe('a long outline', () => {
  let fx: Fixture;
  const ROW = 20;
  const VIEW = 200;
  let scrolled = 0;

  const headingText = (count: number, prefix = '') =>
    Array.from({ length: count }, (_, i) => `## ${prefix}标题 ${i}\n第 ${i} 段。`).join('\n');

  /** Lays the panel out as the engine would: rows of 20 px, a view of 200 px, scrolled by `scrolled`. */
  function layOut(): void {
    const { outlineList, outlinePanel } = fx.page;
    scrolled = 0;
    Object.defineProperty(outlinePanel, 'clientHeight', { configurable: true, get: () => VIEW });
    vi.spyOn(Element.prototype, 'getBoundingClientRect').mockImplementation(function (this: Element) {
      if (this === outlinePanel) return new DOMRect(0, 0, 200, VIEW);
      if (this === outlineList) return new DOMRect(0, -scrolled, 200, 0);
      if (this.classList.contains('outline-item')) return new DOMRect(0, 0, 200, ROW);
      return new DOMRect();
    });
  }

  function scrollTo(top: number): void {
    scrolled = top;
    fx.page.outlinePanel.dispatchEvent(new Event('scroll'));
  }

  /** The ordinal of the first drawn item, from the room kept above the items. */
  const firstDrawn = () => parseFloat(fx.page.outlineList.style.paddingTop || '0') / ROW;
  const titles = () => [...fx.page.outlineList.children].map((item) => item.textContent);

  beforeEach(() => {
    fx = loadPage();
  });
  afterEach(() => {
    vi.restoreAllMocks();
  });

  it('draws only the items near its view, keeps the room of the others and jumps from any of them', () => {
    layOut();
    const text = headingText(5000);
    putSource(text, 0);
    refreshOutline();
    scrollTo(2500 * ROW);
    const { outlineList } = fx.page;
    const first = firstDrawn();
    const drawn = outlineList.children.length;
    expect(first).toBeLessThanOrEqual(2500);
    expect(first + drawn).toBeGreaterThanOrEqual(2500 + VIEW / ROW);
    expect(drawn).toBeLessThan(200);
    expect(first * ROW + drawn * ROW + parseFloat(outlineList.style.paddingBottom)).toBe(5000 * ROW);
    expect(titles()).toEqual(outlineEntries(text).slice(first, first + drawn).map((e) => e.title));
    (outlineList.children[2500 - first] as HTMLElement).click();
    expect(sourceSelection()[0]).toBe(text.indexOf('## 标题 2500\n'));

    // A heading typed above: the items in view show the headings now there, and jump to them.
    const edited = `## 新的\n${text}`;
    putSource(edited, 0);
    refreshOutline();
    expect(firstDrawn()).toBe(first);
    expect(titles()).toEqual(outlineEntries(edited).slice(first, first + drawn).map((e) => e.title));
    (outlineList.children[2500 - first] as HTMLElement).click();
    expect(sourceSelection()[0]).toBe(edited.indexOf('## 标题 2499\n'));

    // The near end, then the far end of the list.
    scrollTo(0);
    expect(titles()[0]).toBe('新的');
    scrollTo(5001 * ROW - VIEW);
    expect(titles().at(-1)).toBe('标题 4999');
    expect(outlineList.style.paddingBottom).toBe('0px');
    (outlineList.lastElementChild as HTMLElement).click();
    expect(sourceSelection()[0]).toBe(edited.indexOf('## 标题 4999\n'));
  });

  it.each([
    ['still long', 1000, '标题 999'],
    ['short enough to be drawn whole', 120, '标题 119'],
  ])('shows the last headings when most go while it is scrolled to its end: %s', (_, left, last) => {
    layOut();
    const text = headingText(5000);
    putSource(text, 0);
    refreshOutline();
    scrollTo(5000 * ROW - VIEW);
    putSource(headingText(left), 0);
    refreshOutline();
    expect(titles().at(-1)).toBe(last);
    expect(fx.page.outlineList.style.paddingBottom).toBe(left > 300 ? '0px' : '');
    if (left <= 300) expect(titles()).toEqual(outlineEntries(headingText(left)).map((e) => e.title));
  });
});
