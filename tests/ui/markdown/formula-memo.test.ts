import katex from 'katex';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { FormulaMemo, MIN_KEPT } from '../../../ui/markdown/formula-memo';
import { createMarkdownRenderer } from '../../../ui/markdown/renderer';

function countingMemo() {
  const typeset = vi.fn((tex: string, display: boolean) => `${display ? 'D' : 'I'}(${tex})`);
  return { memo: new FormulaMemo(typeset), typeset };
}

/** Asks for formulas `from` up to `to` as one block. */
function block(memo: FormulaMemo, from: number, to: number): void {
  memo.startBlock();
  for (let i = from; i < to; i++) memo.get(`x_{${i}}`, false);
}

describe('formula memo', () => {
  it.each([
    ['fewer formulas than the minimum', 10],
    ['exactly the minimum', MIN_KEPT],
    ['more than the minimum', MIN_KEPT * 3 + 1],
  ])('typesets each formula of a block once, however often the block renders again: %s', (_name, count) => {
    const { memo, typeset } = countingMemo();
    block(memo, 0, count);
    block(memo, 0, count);
    block(memo, 0, count);
    expect(typeset).toHaveBeenCalledTimes(count);
    expect(memo.limit).toBeGreaterThanOrEqual(Math.max(MIN_KEPT, 2 * count));
  });

  it('keeps a formula used again and lets the least recently used one go', () => {
    const { memo, typeset } = countingMemo();
    // Small blocks leave the memo at its minimum size.
    for (let i = 0; i < MIN_KEPT; i += 10) block(memo, i, i + 10);
    expect(memo.limit).toBe(MIN_KEPT);
    memo.startBlock();
    memo.get('x_{0}', false);
    // One more than fits: the oldest unused entry, formula 1, makes room.
    block(memo, MIN_KEPT, MIN_KEPT + 1);
    typeset.mockClear();
    memo.startBlock();
    memo.get('x_{0}', false);
    expect(typeset).not.toHaveBeenCalled();
    memo.get('x_{1}', false);
    expect(typeset).toHaveBeenCalledTimes(1);
    expect(memo.size).toBeLessThanOrEqual(memo.limit);
  });

  it('tells inline and display formulas of the same source apart', () => {
    const { memo } = countingMemo();
    memo.startBlock();
    expect([memo.get('a', false), memo.get('a', true)]).toEqual(['I(a)', 'D(a)']);
  });
});

describe('formulas in the preview renderer', () => {
  afterEach(() => vi.restoreAllMocks());

  it('a paragraph of thousands of formulas typesets none of them again when one character changes', () => {
    const renderer = createMarkdownRenderer();
    const spy = vi.spyOn(katex, 'renderToString');
    const formulas = Array.from({ length: 3000 }, (_, i) => `$x_{${i}}$`);
    const html = renderer.render(formulas.join(' '));
    expect(spy).toHaveBeenCalledTimes(3000);
    spy.mockClear();
    const again = renderer.render(`${formulas.join(' ')} y`);
    expect(spy).not.toHaveBeenCalled();
    expect(again).toBe(html.replace('</p>', ' y</p>'));
  });
});
