import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { sliceBudget } from '../../../ui/source/chunks';
import { outlineEntries, refreshOutline } from '../../../ui/source/outline';
import { countWords, refreshStatistics, statisticsLine } from '../../../ui/source/statistics';
import { programmatic, sourceView } from '../../../ui/source/view';
import { page } from '../../../ui/page';
import { showStatus } from '../../../ui/status';
import { activeDocument, createDocument } from '../../../ui/workspace/document-list';
import { loadPage, putSource, type Fixture } from '../support/page';

describe('countWords', () => {
  it.each([
    ['', 0],
    ['hello', 1],
    ['中文 word', 3],
    ['中文word', 3],
    ["don't", 1],
    ['well-known', 1],
    ['snake_case 42', 2],
    ['café', 1],
    ['résumé', 2],
    ['naïve', 2],
    ['，。！？、；：「」', 0],
    ['ひらがな カタカナ', 0],
    ['한국어', 0],
    ['𠀀', 0],
    ['豈', 1],
    ['㐀', 1],
    ['a, b. c!', 3],
    ['--- \'\'', 2],
    ['one\ntwo\tthree', 3],
  ])('%j has %i words', (text, words) => {
    expect(countWords(text)).toBe(words);
  });
});

describe('the statistics line', () => {
  it.each([
    ['', false, '行 0 · 0 字 · 0 字符'],
    ['word\n', false, '行 2 · 1 字 · 5 字符'],
    ['中文 abc', true, '行 1 · 3 字 · 6 字符 · 未保存'],
    ['a'.repeat(12345), false, '行 1 · 1 字 · 12345 字符'],
    ['😀', false, '行 1 · 0 字 · 2 字符'],
  ])('%j, unsaved %s', (text, dirty, line) => {
    expect(statisticsLine(text, dirty)).toBe(line);
  });

  let fx: Fixture;
  beforeEach(() => {
    fx = loadPage();
  });

  it('replaces the status message with the counts and the unsaved flag of the active document', () => {
    createDocument();
    fx.page.status.textContent = '保存成功';
    putSource('a b');
    refreshStatistics();
    expect(fx.page.status.textContent).toBe('行 1 · 2 字 · 3 字符');
    activeDocument().dirty = true;
    refreshStatistics();
    expect(fx.page.status.textContent).toBe('行 1 · 2 字 · 3 字符 · 未保存');
  });
});

/** Where column `column` of line `line` (both from 0) stands in `text`. */
function at(text: string, line: number, column: number): number {
  return text.split('\n').slice(0, line).join('\n').length + (line > 0 ? 1 : 0) + column;
}

/** An edit as the pane takes it, without the pipeline. */
function edit(start: number, end: number, insert: string): void {
  sourceView().dispatch({ changes: { from: start, to: end, insert }, annotations: programmatic.of(true) });
}

describe('the counts after an edit equal a count of the whole text', () => {
  // The editor keeps lines in chunks of 32: lines 31 and 32 stand in different chunks.
  const lines = Array.from({ length: 100 }, (_, i) => (i === 31 ? 'end of chunk abc' : i === 32 ? 'def 中文 start' : `line ${i} 文字 it's well-known`));
  const base = lines.join('\n');
  const pasted = Array.from({ length: 700 }, (_, i) => `pasted ${i} 粘贴`).join('\n');

  it.each<[string, string, () => [number, number, string]]>([
    ['a line break removed at a chunk border joins two words', base, () => [at(base, 32, 0) - 1, at(base, 32, 0), '']],
    ['a line break typed inside a word splits it', base, () => [at(base, 31, 14), at(base, 31, 14), '\n']],
    ['a space typed inside a word splits it', base, () => [at(base, 5, 16), at(base, 5, 16), ' ']],
    ['a space deleted joins two words', base, () => [at(base, 5, 6), at(base, 5, 7), '']],
    ['a Han character typed inside a word', base, () => [at(base, 31, 14), at(base, 31, 14), '中']],
    ['Han characters deleted from between two words', 'ab中文cd', () => [2, 4, '']],
    ['an apostrophe typed between two words', 'it s', () => [2, 3, "'"]],
    ['a deletion across three chunks', base, () => [at(base, 20, 3), at(base, 70, 2), '']],
    ['hundreds of lines pasted inside a word', base, () => [at(base, 50, 2), at(base, 50, 2), pasted]],
    ['lines joined at the end of the text', base, () => [at(base, 97, 4), base.length, ' tail']],
    ['the last line break removed', `${base}\n`, () => [base.length, base.length + 1, '']],
    ['everything deleted', base, () => [0, base.length, '']],
    ['typing into an empty text', '', () => [0, 0, 'x']],
  ])('%s', (_name, before, change) => {
    loadPage();
    createDocument();
    putSource(before, 0);
    refreshStatistics();
    const [start, end, insert] = change();
    edit(start, end, insert);
    refreshStatistics();
    const after = before.slice(0, start) + insert + before.slice(end);
    expect(page().status.textContent).toBe(statisticsLine(after, false));
  });
});

describe('a text put in whole', () => {
  let fx: Fixture;
  const big = Array.from({ length: 6000 }, (_, i) => (i % 10 === 0 ? `## 标题 ${i}` : `第 ${i} 行 line text`)).join('\n');

  beforeEach(() => {
    fx = loadPage();
    createDocument();
    putSource('old words', 0);
    refreshStatistics();
    refreshOutline();
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] });
    // Each slice stops after its first chunk.
    sliceBudget.firstMs = -1;
    sliceBudget.laterMs = -1;
  });
  afterEach(() => {
    vi.runAllTimers();
    vi.useRealTimers();
  });

  const outlineTitles = () => [...fx.page.outlineList.querySelectorAll('.outline-item')].map((item) => item.textContent);

  it('is counted and read in slices; the old counts and headings stand until the new ones are done', () => {
    putSource(big, 0);
    refreshStatistics();
    refreshOutline();
    expect(fx.page.status.textContent).toBe(statisticsLine('old words', false));
    expect(fx.page.outlineList.textContent).toBe('暂无标题');
    vi.runAllTimers();
    expect(fx.page.status.textContent).toBe(statisticsLine(big, false));
    expect(outlineTitles()).toEqual(outlineEntries(big).slice(0, 100).map((e) => e.title));
  });

  it('leaves a status message shown meanwhile until the next refresh', () => {
    putSource(big, 0);
    refreshStatistics();
    showStatus('已打开（GB18030）');
    vi.runAllTimers();
    expect(fx.page.status.textContent).toBe('已打开（GB18030）');
    edit(0, 0, 'x');
    refreshStatistics();
    vi.runAllTimers();
    expect(fx.page.status.textContent).toBe(statisticsLine(`x${big}`, false));
  });

  it('ends with the figures of the latest text when an edit comes before the count is done', () => {
    putSource(big, 0);
    refreshStatistics();
    refreshOutline();
    vi.advanceTimersToNextTimer();
    edit(0, 0, '# 新的 ');
    refreshStatistics();
    refreshOutline();
    vi.runAllTimers();
    const latest = `# 新的 ${big}`;
    expect(fx.page.status.textContent).toBe(statisticsLine(latest, false));
    expect(outlineTitles()[0]).toBe('新的 ## 标题 0');
    expect(outlineTitles()).toEqual(outlineEntries(latest).slice(0, 100).map((e) => e.title));
  });
});
