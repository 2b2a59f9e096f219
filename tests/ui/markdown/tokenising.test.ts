// The rich-text editor's Markdown parser runs on a patched event-list edit (patches/): closing a
// list item or a quote must not copy the whole event list. These check that the patch is installed
// and that the parser's trees are exactly those of an edit that rebuilds the list from scratch.
import remarkGfm from 'remark-gfm';
import remarkMath from 'remark-math';
import remarkParse from 'remark-parse';
import { unified } from 'unified';
import { EditMap } from 'micromark-util-edit-map';
import type { Event } from 'micromark-util-types';
import { afterEach, describe, expect, it } from 'vitest';
import { makeDocument } from '../../../bench/pipeline/corpus';
import { applyEdit, randomEdit, seededRandom } from '../support/random-edits';

type Change = [number, number, Event[]];
const installedConsume = EditMap.prototype.consume;

/** Applies the recorded changes by building the new list from the old one, start to end. */
function consumeByRebuilding(this: EditMap, events: Event[]): undefined {
  const changes = [...(this.map as Change[])].sort((a, b) => a[0] - b[0]);
  const result: Event[] = [];
  let at = 0;
  for (const [index, remove, add] of changes) {
    while (at < index) result.push(events[at++]);
    result.push(...add);
    at = Math.max(at, index + remove);
  }
  while (at < events.length) result.push(events[at++]);
  events.length = 0;
  for (const event of result) events.push(event);
  this.map.length = 0;
  this.index.clear();
}

const parse = (text: string) => unified().use(remarkParse).use(remarkGfm).use(remarkMath).parse(text);

function parseByRebuilding(text: string) {
  EditMap.prototype.consume = consumeByRebuilding;
  try {
    return parse(text);
  } finally {
    EditMap.prototype.consume = installedConsume;
  }
}

const nested = [
  '- a\n  - b\n    - c\n  - d\n- e\n\n> q\n> - in quote\n>   > deeper\n\nafter',
  '> a\nlazy line\n> > b\n> > - c\n> >   lazy\n\n1. one\n   > quoted\n2. two\n   ```\n   code\n   ```\n3. three',
  '- [ ] task\n- [x] done\n  | a | b |\n  |---|---|\n  | 1 | 2 |\n- $x$ and\n\n  $$\n  y\n  $$\n',
  '* a\n\n* b\n+ other list\n- third\n  Setext\n  ---\n> quote\n===\n',
  Array.from({ length: 300 }, (_, i) => `${'  '.repeat(i % 6)}- item ${i}\n${i % 7 === 0 ? '\n> q ' + i + '\n\n' : ''}`).join(''),
];

describe('the patched event-list edit', () => {
  afterEach(() => {
    EditMap.prototype.consume = installedConsume;
  });

  it('leaves the events before the first change untouched', () => {
    const events = Array.from({ length: 1000 }, (_, i) => ['enter', { type: `t${i}` }, {}] as unknown as Event);
    const added = ['exit', { type: 'added' }, {}] as unknown as Event;
    const read = new Set<number>();
    const watched = new Proxy(events, {
      get(target, key, receiver) {
        if (typeof key === 'string' && /^\d+$/.test(key)) read.add(Number(key));
        return Reflect.get(target, key, receiver);
      },
    });
    const map = new EditMap();
    map.add(998, 1, [added]);
    map.add(990, 0, [added]);
    map.consume(watched);
    expect(Math.min(...read)).toBeGreaterThanOrEqual(990);
    expect(events.map((e) => e[1].type).slice(988)).toEqual(['t988', 't989', 'added', ...Array.from({ length: 8 }, (_, i) => `t${990 + i}`), 'added', 't999']);
  });

  it.each<[string, string]>([
    ...nested.map((text, i): [string, string] => [`nested containers ${i + 1}`, text]),
    ['a realistic document of 20 KB', makeDocument(20_000)],
  ])('gives the same tree as a rebuilding edit: %s', (_, text) => {
    expect(parse(text)).toEqual(parseByRebuilding(text));
  }, 30_000);

  it('gives the same trees as a rebuilding edit after random edits of nested containers', () => {
    const random = seededRandom(14);
    const pieces = ['- ', '> ', '\n\n', '  - x\n', '1. y\n', '```\n', '$$\n', '| a |\n|---|\n'];
    let text = nested.slice(0, 4).join('\n\n');
    for (let i = 0; i < 150; i++) {
      text = applyEdit(text, randomEdit(text, random, pieces));
      expect(parse(text), `after edit ${i}`).toEqual(parseByRebuilding(text));
    }
  }, 30_000);
});
