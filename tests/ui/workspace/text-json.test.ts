import { Text } from '@codemirror/state';
import { describe, expect, it } from 'vitest';
import { jsonOfText } from '../../../ui/workspace/text-json';
import { randomEdit, seededRandom } from '../support/random-edits';

// Characters JSON escapes, and ones it must not: quotes, backslashes, control characters,
// line separators, a lone surrogate at a line's end and an astral character.
const awkward = ['"', '\\', '\u0000', '\t', '\u001f', '\u2028', '\ud800', '\udfff', '😀', '中', '</script>', 'a'];

function randomText(random: () => number, lines: number): string {
  const out: string[] = [];
  for (let i = 0; i < lines; i++) {
    let line = '';
    const length = Math.floor(random() * 12);
    for (let j = 0; j < length; j++) line += awkward[Math.floor(random() * awkward.length)];
    out.push(line);
  }
  return out.join('\n');
}

describe('a text as a JSON literal', () => {
  it.each([
    ['empty', ''],
    ['one empty line after another', '\n\n'],
    ['many leaves', Array.from({ length: 3000 }, (_, i) => `line ${i} "q" \\`).join('\n')],
  ])('equals JSON.stringify for %s', (_, text) => {
    expect(jsonOfText(Text.of(text.split('\n')))).toBe(JSON.stringify(text));
  });

  it('stays equal through random edits that reuse the unchanged leaves', () => {
    const random = seededRandom(12);
    let doc = Text.of(randomText(random, 2000).split('\n'));
    for (let step = 0; step < 400; step++) {
      const text = doc.toString();
      const edit = randomEdit(text, random, awkward);
      doc = doc.replace(edit.start, edit.end, Text.of(edit.insert.split('\n')));
      expect(jsonOfText(doc)).toBe(JSON.stringify(doc.toString()));
    }
  });
});
