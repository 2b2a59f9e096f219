import { describe, expect, it } from 'vitest';
import { deleteEmptyPair, inInlineCode, typePairCharacter } from '../../../ui/source/pairs';
import { EditHistory, undo, useHistory } from '../../../ui/source/history';
import { createDocument } from '../../../ui/workspace/document-list';
import { loadPage, parseMarked, pressInSource, putSource, showMarked, sourceSelection, sourceValue } from '../support/page';

const type = (marked: string, ch: string, inFence = false) => {
  const result = typePairCharacter(parseMarked(marked), ch, { inFence });
  return result && showMarked(result);
};

describe('typing a pair character', () => {
  it.each([
    ['(', 'f‸', 'f(‸)'],
    ['[', '‸', '[‸]'],
    ['{', 'x ‸ y', 'x {‸} y'],
    ['"', 'say ‸', 'say "‸"'],
    ['`', '‸', '`‸`'],
    ['*', 'a ‸', 'a *‸*'],
    ['_', '‸\nnext', '_‸_\nnext'],
    ['$', '公式 ‸', '公式 $‸$'],
    ['（', '中文‸', '中文（‸）'],
    ['【', '‸', '【‸】'],
    ['“', '他说‸', '他说“‸”'],
    ['《', '‸ 书', '《‸》 书'],
    ['(', 'a‸\u3000b', 'a(‸)\u3000b'],
  ])('%s before white space or the line end gets its twin: %j', (ch, before, after) => {
    expect(type(before, ch)).toBe(after);
  });

  it.each([
    ['(', 'a ⟦word⟧ b', 'a (⟦word⟧) b'],
    ['*', '⟦强调⟧', '*⟦强调⟧*'],
    ['`', 'x⟦code⟧y', 'x`⟦code⟧`y'],
    ['《', '⟦书名⟧', '《⟦书名⟧》'],
    ['[', '⟦a\nb⟧', '[⟦a\nb⟧]'],
  ])('%s wraps a selection: %j', (ch, before, after) => {
    expect(type(before, ch)).toBe(after);
  });

  it.each([
    [')', 'f(x‸)', 'f(x)‸'],
    ['"', '"word‸"', '"word"‸'],
    ['*', '*em‸*', '*em*‸'],
    ['`', '`code‸`', '`code`‸'],
    ['）', '（中‸）', '（中）‸'],
    ['”', '“话‸”', '“话”‸'],
    ['$', '$‸$', '$$‸'],
  ])('%s steps over its twin: %j', (ch, before, after) => {
    expect(type(before, ch)).toBe(after);
  });

  it.each([
    ['*', '‸*', ' ‸'],
    ['_', '‸_', ' ‸'],
    ['$', '‸$', ' ‸'],
  ])('a space in an empty %s pair takes the twin away (a bullet, a price)', (marker, inner, after) => {
    expect(type(`${marker}${inner}`, ' ')).toBe(`${marker}${after}`);
  });

  it.each([
    ['before a letter', '(', '‸word'],
    ['before another closing bracket', '(', '(‸)'],
    ['a star after a letter', '*', '2‸ '],
    ['an underscore inside a name', '_', 'snake‸'],
    ['a quote after a letter', '"', 'it‸'],
    ['the third backtick of a fence', '`', '``‸'],
    ['a star inside inline code', '*', '`a ‸ b`'],
    ['a star wrapping inside inline code', '*', '`a ⟦b⟧`'],
    ['a dollar inside a fence', '$', 'echo ‸', true],
    ['a backtick inside a fence', '`', 'x ‸', true],
    ['a backtick inside inline code', '`', '`a ‸ b`'],
    ['a closing bracket with no twin', ')', 'a‸'],
    ['a letter', 'a', '‸'],
  ] as [string, string, string, boolean?][])('leaves typing plain: %s', (_, ch, before, inFence) => {
    expect(type(before, ch, inFence)).toBeNull();
  });

  it('pairs brackets inside a fence', () => {
    expect(type('call‸', '(', true)).toBe('call(‸)');
  });

  it('steps over a star inside a fence no more than it pairs one', () => {
    expect(type('a *‸*', '*', true)).toBeNull();
  });
});

describe('inline code on the caret line', () => {
  it.each([
    ['`a‸b`', true],
    ['`ab‸`', true],
    ['‸`ab`', false],
    ['`ab`‸', false],
    ['`a` b ‸ `c`', false],
    ['``a ` b‸``', true],
    ['`open only ‸', false],
    ['`a`\nb ‸`', false],
  ])('%j: %s', (marked, inside) => {
    const { text, start } = parseMarked(marked);
    expect(inInlineCode(text, start)).toBe(inside);
  });
});

describe('Backspace in an empty pair', () => {
  it.each([
    ['(‸)', '‸'],
    ['a “‸” b', 'a ‸ b'],
    ['`‸`', '‸'],
    ['$‸$', '‸'],
  ])('takes both halves: %j', (before, after) => {
    expect(showMarked(deleteEmptyPair(parseMarked(before), { inFence: false })!)).toBe(after);
  });

  it.each([['(a‸)'], ['‸()'], ['⟦()⟧'], ['`x *‸* y`']])('is plain in %j', (before) => {
    expect(deleteEmptyPair(parseMarked(before), { inFence: false })).toBeNull();
  });

  it('takes the pair from the pane in one undo step', () => {
    const fx = loadPage();
    const history = new EditHistory(fx.clock.now);
    useHistory(history);
    createDocument();
    putSource('a()', 2);
    pressInSource('Backspace');
    expect([sourceValue(), sourceSelection()]).toEqual(['a', [1, 1]]);
    expect(history.undoDepth).toBe(1);
    undo();
    expect(sourceValue()).toBe('a()');
  });
});
