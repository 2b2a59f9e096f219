import { ChangeSet, Text } from '@codemirror/state';
import { describe, expect, it } from 'vitest';
import { fencesBefore, mapFenceLines, scanFenceLines } from '../../../ui/source/fence-lines';
import { seededRandom } from '../support/random-edits';

const doc = (text: string) => Text.of(text.split('\n'));

describe('scanning for fence lines', () => {
  it.each([
    ['', []],
    ['```', [1]],
    ['a\n```js\nb\n  ```\n````\n``\n `` `', [2, 4, 5]],
    ['```\n```\n', [1, 2]],
  ])('%j has fence lines %j', (text, fences) => {
    expect(scanFenceLines(doc(text))).toEqual(fences);
  });

  it('reads only the lines asked for', () => {
    expect(scanFenceLines(doc('```\na\n```\n```'), 2, 3)).toEqual([3]);
    expect(scanFenceLines(doc('```\n```'), 2, 1)).toEqual([]);
  });
});

describe('counting the fence lines before a line', () => {
  it.each([
    [1, 0],
    [2, 0],
    [3, 1],
    [5, 1],
    [6, 2],
    [9, 3],
  ])('before line %i of fences [2, 5, 8]: %i', (line, count) => {
    expect(fencesBefore([2, 5, 8], line)).toBe(count);
  });
});

describe('fence lines moved through a change', () => {
  // Changes of several ranges at once, as no single edit makes them: each range is mapped on its own.
  const lineKinds = ['```', '  ```js', 'text', '', '``', '`', '# h'];
  const inserts = ['', '`', '``', '```', '\n', '\n```', '```\n', 'x\n\n', '\n`'];

  it.each([[11], [12], [13]])('equal a scan of the changed text after random changes, seed %i', (seed) => {
    const random = seededRandom(seed);
    const pick = <T>(items: readonly T[]) => items[Math.floor(random() * items.length)];
    for (let round = 1; round <= 500; round++) {
      const before = doc(Array.from({ length: 1 + Math.floor(random() * 12) }, () => pick(lineKinds)).join('\n'));
      // Up to four ranges, in order and apart, each replaced by a piece that may break lines or
      // make fences.
      const cuts = Array.from({ length: 2 * (1 + Math.floor(random() * 4)) }, () => Math.floor(random() * (before.length + 1)));
      cuts.sort((a, b) => a - b);
      const specs = [];
      for (let i = 0; i < cuts.length; i += 2) specs.push({ from: cuts[i], to: cuts[i + 1], insert: pick(inserts) });
      const changes = ChangeSet.of(specs, before.length);
      const after = changes.apply(before);
      const where = `seed ${seed}, round ${round}: ${JSON.stringify(before.toString())} with ${JSON.stringify(specs)}`;
      expect(mapFenceLines(scanFenceLines(before), changes, before, after), where).toEqual(scanFenceLines(after));
    }
  });
});
