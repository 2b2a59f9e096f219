import { describe, expect, it } from 'vitest';
import { nestingDepth } from '../../../ui/markdown/nesting-depth';

describe('nesting depth', () => {
  it.each([
    ['an empty text', '', 0],
    ['a paragraph', 'text\nmore text', 0],
    ['a quotation', '> quoted', 1],
    ['quotes written together', '>>> deep', 3],
    ['quotes with spaces', '> > > deep', 3],
    ['bullets on one line', '- - * + item', 4],
    ['ordered items on one line', '1. 2) - item', 3],
    ['quotes and lists mixed', '> - > 1. item', 4],
    ['list levels by indentation', '- a\n  - b\n    - c\n      - d', 4],
    ['a tab indents four columns', '\t- item', 3],
    ['the deepest line counts', 'a\n> > b\n> c', 2],
    ['a dash inside a word is no marker', '-a\n1.5 times', 0],
    ['a number without its full stop or parenthesis', '12 items', 0],
    ['a marker alone on its line', '-\n>', 1],
    ['10,000 quotes', '>'.repeat(10_000) + ' deep', 10_000],
    ['1,000 list levels', '- '.repeat(1_000) + 'deep', 1_000],
  ])('%s', (_name, text, depth) => {
    expect(nestingDepth(text)).toBe(depth);
  });
});
