// The overlay, gutter, statistics and outline follow each edit by redoing only what it changed;
// after every refresh each must hold exactly what a rebuild from the whole text would.
import { beforeEach, describe, expect, it } from 'vitest';
import { highlightSource } from '../../ui/editor/highlight';
import { outlineEntries, refreshOutline, resetOutline } from '../../ui/editor/outline';
import { overlayRow } from '../../ui/editor/overlay-lines';
import { CHUNK_CLASS, ChunkedRows, chunkSizes, overlayChunkBounds, type ChunkBounds } from '../../ui/editor/row-chunks';
import { GUTTER_CHUNK, gutterLineCount, refreshGutter, refreshHighlight, resetSourcePane } from '../../ui/editor/source-pane';
import { refreshStatistics, resetStatistics, statisticsLine } from '../../ui/editor/statistics';
import { createDocument } from '../../ui/workspace/document-list';
import { makeDocument } from '../../bench/pipeline/corpus';
import { loadPage, putSource, type Fixture } from './support/page';
import { applyEdit, randomEdit, seededRandom, type Edit } from './support/random-edits';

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

/** Each row of the overlay rebuilt from the whole text by the whole-text colouring. */
function fullOverlay(text: string): string[] {
  const lines = highlightSource(text).split('\n');
  return lines.map((markup, i) => overlayRow(markup, i === lines.length - 1));
}

function fullOutline(text: string): string[][] {
  const entries = outlineEntries(text);
  if (entries.length === 0) return [['side-empty', '暂无标题', '']];
  return entries.map((e) => [`outline-item level-${e.level}`, e.title, e.title]);
}

/** Chunks that are not plain chunk elements holding only rows, within bounds. */
function badChunks(container: Element, smallest: number, largest: number): string[] {
  const chunks = [...container.children];
  const lowest = chunks.length > 1 ? smallest : 1;
  return chunks.flatMap((chunk, i) => {
    const size = chunk.children.length;
    const plain = chunk.tagName === 'DIV' && chunk.className === CHUNK_CLASS && chunk.childNodes.length === size;
    if (plain && size >= lowest && size <= largest) return [];
    return [`chunk ${i} of ${chunks.length}, ${size} rows: ${chunk.outerHTML.slice(0, 40)}…`];
  });
}

/** The elements inside a container's chunks, in order. */
function rowsOf(container: Element): Element[] {
  return [...container.children].flatMap((chunk) => [...chunk.children]);
}

function expectRebuilt(text: string, where: string): void {
  const { sourceHighlightCode, gutterInner, status, outlineList } = fx.page;
  expect(badChunks(sourceHighlightCode, overlayChunkBounds.min, overlayChunkBounds.max), `overlay chunks, ${where}`).toEqual([]);
  expect(rowsOf(sourceHighlightCode).map((row) => row.outerHTML), `overlay, ${where}`).toEqual(fullOverlay(text));
  expect(sourceHighlightCode.textContent, `overlay text, ${where}`).toBe(text);
  // Every gutter chunk but the last is full.
  const numbers = gutterLineCount(text);
  expect(badChunks(gutterInner, 1, GUTTER_CHUNK), `gutter chunks, ${where}`).toEqual([]);
  expect([...gutterInner.children].map((chunk) => chunk.children.length), `gutter chunk sizes, ${where}`).toEqual(
    Array.from({ length: Math.ceil(numbers / GUTTER_CHUNK) }, (_, i) => Math.min(GUTTER_CHUNK, numbers - i * GUTTER_CHUNK)),
  );
  expect(rowsOf(gutterInner).map((span) => `${span.tagName} ${span.textContent}`), `gutter, ${where}`).toEqual(
    Array.from({ length: numbers }, (_, i) => `SPAN ${i + 1}`),
  );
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

  const typing = (text: string, random: () => number) => randomEdit(text, random, pieces);
  // Pastes of hundreds of lines and deletions of up to nearly the whole text, between typing:
  // chunks must split, merge and go without drifting to huge or tiny ones.
  const pasteLines = makeDocument(60_000).split('\n');
  const bulk = (text: string, random: () => number): Edit => {
    const kind = random();
    if (kind < 0.25) {
      const count = 20 + Math.floor(random() * 700);
      const from = Math.floor(random() * (pasteLines.length - count));
      const at = Math.floor(random() * (text.length + 1));
      return { start: at, end: at, insert: pasteLines.slice(from, from + count).join('\n') + '\n' };
    }
    if (kind < 0.33) {
      const length = Math.floor(random() * text.length);
      const start = Math.floor(random() * (text.length - length + 1));
      return { start, end: start + length, insert: '' };
    }
    return typing(text, random);
  };

  it.each([
    ['a generated document', corpus, 1, 250, typing],
    ['a text full of fences, headings and Chinese', fenceText, 2, 2500, typing],
    ['an empty text', '', 3, 1000, typing],
    ['big pastes and deletions', corpus, 4, 300, bulk],
  ])('%s', (_name, start, seed, steps, edit) => {
    const random = seededRandom(seed);
    let text = start;
    refreshViews(text);
    expectRebuilt(text, 'first refresh');
    for (let step = 1; step <= steps; step++) {
      text = applyEdit(text, edit(text, random));
      refreshViews(text);
      expectRebuilt(text, `seed ${seed}, step ${step}`);
    }
  }, 120_000);
});

describe('rows an edit replaces', () => {
  // Enough lines above the edits that no case here is large enough to rebuild the whole overlay.
  const lines = ['# Title', 'intro', 'intro', 'intro', 'intro', 'one', '``', 'two', '```', 'three', 'four'];
  const base = lines.join('\n');
  const withLine = (index: number, line: string) => lines.map((l, i) => (i === index ? line : l)).join('\n');

  /** Rows of the old overlay still in place at the start and at the end of the new one. */
  function keptRows(before: string, after: string): [number, number] {
    refreshViews(before);
    const old = rowsOf(fx.page.sourceHighlightCode);
    refreshViews(after);
    const now = rowsOf(fx.page.sourceHighlightCode);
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
    expect(fx.page.sourceHighlightCode.innerHTML).toBe('<div class="chunk"><div>a\n</div><div></div></div>');
    expect(fx.page.sourceHighlightCode.textContent).toBe('a\n');
    refreshViews('');
    expect(fx.page.sourceHighlightCode.innerHTML).toBe('<div class="chunk"><div></div></div>');
    expect(fx.page.gutterInner.innerHTML).toBe('<div class="chunk"><span>1</span></div>');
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

describe('rows in chunks', () => {
  it.each([
    [0, 4, []],
    [1, 4, [1]],
    [4, 4, [4]],
    [9, 4, [3, 3, 3]],
    [257, 128, [86, 86, 85]],
  ])('%i rows, at most %i a chunk, are made into chunks of %j', (count, target, sizes) => {
    expect(chunkSizes(count, target)).toEqual(sizes);
  });

  // Small bounds, so that a few rows already split and merge chunks.
  const bounds: ChunkBounds = { min: 2, target: 4, max: 8 };

  it.each([[5], [6], [7]])('follow random splices as an array would, seed %i', (seed) => {
    const random = seededRandom(seed);
    const container = document.createElement('div');
    const chunks = new ChunkedRows(container, bounds);
    let made = 0;
    const newRows = (count: number) => Array.from({ length: count }, () => `<div>${made++}</div>`);
    const model = newRows(10);
    chunks.reset(model);
    for (let step = 1; step <= 3000; step++) {
      const where = `seed ${seed}, step ${step}`;
      const kind = random();
      let start = Math.floor(random() * (model.length + 1));
      let deleteCount = kind < 0.3 ? 0 : Math.floor(random() ** 2 * (model.length - start + 1));
      // Now and then a paste of many chunks' worth, or everything deleted.
      let rows = newRows(kind < 0.1 ? 20 + Math.floor(random() * 40) : Math.floor(random() * 4));
      if (kind > 0.97) [start, deleteCount, rows] = [0, model.length, newRows(Math.floor(random() * 2))];
      const before = rowsOf(container);
      chunks.splice(start, deleteCount, rows);
      model.splice(start, deleteCount, ...rows);
      const after = rowsOf(container);
      expect(badChunks(container, bounds.min, bounds.max), where).toEqual([]);
      expect(after.map((row) => row.outerHTML), where).toEqual(model);
      expect(chunks.rowCount, where).toBe(model.length);
      // Rows the splice left alone stay the same elements, however the chunks changed around them.
      const kept = [...after.slice(0, start), ...after.slice(start + rows.length)];
      const old = [...before.slice(0, start), ...before.slice(start + deleteCount)];
      expect(kept.every((row, i) => row === old[i]), where).toBe(true);
    }
  });
});
