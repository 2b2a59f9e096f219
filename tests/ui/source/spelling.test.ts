import { describe, expect, it } from 'vitest';
import { cjkRuns } from '../../../ui/markdown/cjk-runs';
import { UNCHECKED } from '../../../ui/source/spelling';

describe('CJK runs kept from the English checker', () => {
  it.each([
    ['plain English', 'Thsi is English', []],
    ['Chinese with its punctuation as one run', '中文，测试。', [[0, 6]]],
    ['English between Chinese', '这是 Englsh 单词', [[0, 2], [10, 12]]],
    ['full-width brackets and the ideographic space', '（注）\u3000说明', [[0, 6]]],
    ['kana and Hangul', 'ひらがな カタカナ 한국어', [[0, 4], [5, 9], [10, 13]]],
    ['a character outside the basic plane', 'a𠀀b', [[1, 3]]],
  ])('%s', (_, text, runs) => {
    expect(cjkRuns(text)).toEqual(runs);
  });
});

describe('what the source pane keeps from the English checker', () => {
  it.each([
    ['这是 Englsh 单词', ['这是', '单词']],
    ['![](笔记.assets/20270103-194750.png) and Thsi', ['笔记.assets/20270103-194750.png']],
    ['[doc](docs/a%20b.md "title") see https://example.org/pth?q=1 now', ['docs/a%20b.md', 'https://example.org/pth?q=1']],
    ['a (plain) bracket', []],
  ])('%j', (text, kept) => {
    expect([...text.matchAll(UNCHECKED)].map((m) => m[0])).toEqual(kept);
  });
});
