// The overlay, gutter, statistics and outline follow each edit by redoing only what it changed;
// after every refresh each must hold exactly what a rebuild from the whole text would.
import { beforeEach, describe, expect, it } from 'vitest';
import { highlightSource } from '../../ui/editor/highlight';
import { outlineEntries, refreshOutline, resetOutline } from '../../ui/editor/outline';
import { overlayRow } from '../../ui/editor/overlay-lines';
import { gutterLineCount, gutterMarkup, refreshGutter, refreshHighlight, resetSourcePane } from '../../ui/editor/source-pane';
import { refreshStatistics, resetStatistics, statisticsLine } from '../../ui/editor/statistics';
import { createDocument } from '../../ui/workspace/document-list';
import { makeDocument } from '../../bench/pipeline/corpus';
import { loadPage, putSource, type Fixture } from './support/page';
import { applyEdit, randomEdit, seededRandom } from './support/random-edits';

let fx: Fixture;
beforeEach(() => {
  fx = loadPage();
  createDocument();
});

function refreshViews(text: string): void {
  putSource(text);
  refreshHighlight();
  refreshGutter();
  refreshStatistics();
  refreshOutline();
}

/** The overlay rebuilt from the whole text by the whole-text colouring. */
function fullOverlay(text: string): string {
  const lines = highlightSource(text).split('\n');
  return lines.map((markup, i) => overlayRow(markup, i === lines.length - 1)).join('');
}

function fullOutline(text: string): string[][] {
  const entries = outlineEntries(text);
  if (entries.length === 0) return [['side-empty', '暂无标题', '']];
  return entries.map((e) => [`outline-item level-${e.level}`, e.title, e.title]);
}

function expectRebuilt(text: string, where: string): void {
  const { sourceHighlightCode, gutterInner, status, outlineList } = fx.page;
  expect(sourceHighlightCode.innerHTML, `overlay, ${where}`).toBe(fullOverlay(text));
  expect(gutterInner.innerHTML, `gutter, ${where}`).toBe(gutterMarkup(gutterLineCount(text)));
  expect(status.textContent, `statistics, ${where}`).toBe(statisticsLine(text, false));
  const items = [...outlineList.children] as HTMLElement[];
  expect(items.map((li) => [li.className, li.textContent ?? '', li.title]), `outline, ${where}`).toEqual(fullOutline(text));
}

const fenceText = [
  '# 标题 One',
  '',
  '```js',
  'const a = 1;',
  '# inside a fence',
  '```',
  '   ',
  '  ```',
  '  indented fence',
  '  ```',
  '## Two **bold** & <b>',
  '中文段落，带有 `代码` 和 [链接](u)。',
  '````',
  'four backticks',
  '````',
  '- item',
  '> quote',
  '```',
  'unclosed to the end',
  '### Three',
  '',
].join('\n');

describe('views patched edit by edit equal a rebuild', () => {
  const corpus = makeDocument(20_000);
  const corpusLines = corpus.split('\n');
  const pieces = [
    ...Array.from({ length: 8 }, (_, i) => corpusLines.slice(i * 40, i * 40 + 1 + (i % 5)).join('\n') + '\n'),
    '```\n',
    '\n```\ncode\n',
    '# 新标题\n',
    '\n\n',
    '\t中文\t',
  ];

  it.each([
    ['a generated document', corpus, 1, 250],
    ['a text full of fences, headings and Chinese', fenceText, 2, 2500],
    ['an empty text', '', 3, 1000],
  ])('%s', (_name, start, seed, steps) => {
    const random = seededRandom(seed);
    let text = start;
    refreshViews(text);
    expectRebuilt(text, 'first refresh');
    for (let step = 1; step <= steps; step++) {
      text = applyEdit(text, randomEdit(text, random, pieces));
      refreshViews(text);
      expectRebuilt(text, `seed ${seed}, step ${step}`);
    }
  }, 60_000);
});

describe('rows an edit replaces', () => {
  // Enough lines above the edits that no case here is large enough to rebuild the whole overlay.
  const lines = ['# Title', 'intro', 'intro', 'intro', 'intro', 'one', '``', 'two', '```', 'three', 'four'];
  const base = lines.join('\n');
  const withLine = (index: number, line: string) => lines.map((l, i) => (i === index ? line : l)).join('\n');

  /** Rows of the old overlay still in place at the start and at the end of the new one. */
  function keptRows(before: string, after: string): [number, number] {
    refreshViews(before);
    const old = [...fx.page.sourceHighlightCode.children];
    refreshViews(after);
    const now = [...fx.page.sourceHighlightCode.children];
    let head = 0;
    while (head < Math.min(old.length, now.length) && old[head] === now[head]) head++;
    let tail = 0;
    while (tail < Math.min(old.length, now.length) - head && old[old.length - 1 - tail] === now[now.length - 1 - tail]) tail++;
    return [head, tail];
  }

  it.each([
    ['typing in a line', base, withLine(5, 'one!'), [5, 5]],
    ['typing the third backtick of a fence: every following line flips', base, withLine(6, '```'), [6, 0]],
    ['removing it again', withLine(6, '```'), base, [6, 0]],
    ['typing inside a fence', base, withLine(9, 'three!'), [9, 1]],
    ['a line break at the end', base, base + '\n', [10, 0]],
    ['removing the last line break', base + '\n', base, [10, 0]],
    // The first line takes the inserted text, so its row is made again.
    ['inserting lines at the top', base, 'new\nnew\n' + base, [0, 10]],
    ['showing another text', base, 'other\ntext', [0, 0]],
    ['deleting all lines', base, '', [0, 0]],
  ])('%s', (_name, before, after, kept) => {
    expect(keptRows(before, after)).toEqual(kept);
    expectRebuilt(after, 'after the edit');
  });

  it('ends with an empty row after a final line break, and has one row for an empty text', () => {
    refreshViews('a\n');
    expect(fx.page.sourceHighlightCode.innerHTML).toBe('<div>a\n</div><div></div>');
    expect(fx.page.sourceHighlightCode.textContent).toBe('a\n');
    refreshViews('');
    expect(fx.page.sourceHighlightCode.innerHTML).toBe('<div></div>');
    expect(fx.page.gutterInner.innerHTML).toBe('<span>1</span>');
    expect(fx.page.status.textContent).toBe('行 0 · 0 字 · 0 字符');
  });
});

describe('after a reset', () => {
  it('the next refresh builds every view from the whole text', () => {
    const { sourceHighlightCode, gutterInner, outlineList } = fx.page;
    refreshViews('# A\nb\nc');
    const before = [sourceHighlightCode, gutterInner, outlineList].map((e) => e.children[0]);
    resetSourcePane();
    resetStatistics();
    resetOutline();
    refreshViews('# A\nb\nc!');
    [sourceHighlightCode, gutterInner, outlineList].forEach((e, i) => expect(e.children[0]).not.toBe(before[i]));
    expectRebuilt('# A\nb\nc!', 'after the reset');
  });
});
