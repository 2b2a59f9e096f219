import { beforeEach, describe, expect, it } from 'vitest';
import { countWords, refreshStatistics, statisticsLine } from '../../../ui/source/statistics';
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
