import { describe, expect, it } from 'vitest';
import { createMarkdownRenderer, TABLE_COLUMN_LIMIT } from '../../../ui/markdown/renderer';

const renderer = createMarkdownRenderer();

function table(columns: number, rows = 2): string {
  const row = (cell: (j: number) => string) => `|${Array.from({ length: columns }, (_, j) => cell(j)).join('|')}|`;
  return [row((j) => `h${j}`), row(() => '---'), ...Array.from({ length: rows }, (_, r) => row((j) => `c${r}.${j}`))].join('\n');
}

/** The HTML of each block of the text, joined: what the preview draws a block at a time. */
function byBlocks(text: string): string {
  const parsed = renderer.parseBlocks(text);
  return parsed.starts.map((_, i) => parsed.html(i)).join('');
}

describe('a table too wide to lay out', () => {
  it.each([
    ['at the limit', table(TABLE_COLUMN_LIMIT), true],
    ['one column over', table(TABLE_COLUMN_LIMIT + 1), false],
    ['a thousand columns', table(1_000), false],
    ['narrow, after a wide one', `${table(1_000)}\n\n${table(3)}`, true],
  ])('%s', (_name, text, isTable) => {
    const html = renderer.render(text);
    // A wide one stays its own text, every cell of it; a table at or under the limit is kept.
    if (!isTable) expect(html).not.toContain('<table>');
    else expect(html).toContain('<table>');
    expect(html).toContain('c1.0');
    expect(byBlocks(text)).toBe(html);
  });

  it('a wide table does not end a paragraph it follows, as a table would', () => {
    const text = `words\n${table(TABLE_COLUMN_LIMIT + 1)}`;
    expect(renderer.outlineBlocks(text).starts).toEqual([0]);
    expect(renderer.outlineBlocks(`words\n${table(3)}`).starts).toEqual([0, 1]);
  });
});

describe('link reference definitions', () => {
  it.each<[string, string, number[], [string, number, boolean][]]>([
    ['a run, each its own block', '[a]: /u\n[b]: /v "t"\n\ntext [a]', [0, 1, 3], [['a', 0, true], ['b', 1, true]]],
    ['inside a quote and a list', '> [q]: /q\n\n- [l]: /l\n\n[q] [l]', [0, 2, 4], [['q', 0, false], ['l', 2, false]]],
    ['none after a paragraph line', 'text\n[a]: /u', [0], []],
    ['a repeated label, both read', '[a]: /first\n[A]: /second\n\n[a]', [0, 1, 3], [['a', 0, true], ['a', 1, true]]],
  ])('are outlined: %s', (_name, text, starts, definitions) => {
    const outline = renderer.outlineBlocks(text);
    expect(outline.starts).toEqual(starts);
    expect(outline.definitions.map((d) => [d.label.toLowerCase(), d.line, d.topLevel])).toEqual(definitions);
    // A definition renders as nothing, and the first of a label is the one links use.
    expect(byBlocks(text)).toBe(renderer.render(text));
  });

  it('use the first definition of a label', () => {
    expect(renderer.render('[a]: /first\n[A]: /second\n\n[a]')).toContain('href="/first"');
  });
});
