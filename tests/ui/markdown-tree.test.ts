// A long text is loaded in steps: its first blocks parsed at once, the rest in pieces on two
// threads and built a slice of blocks at a time. The document that makes must equal the one the
// editor builds from the whole text, and a cut that would change anything must be refused.
import type { Ctx } from '@milkdown/ctx';
import type { Node } from '@milkdown/prose/model';
import type { Root } from 'mdast';
import { beforeAll, describe, expect, it } from 'vitest';
import { makeDocument } from '../../bench/pipeline/corpus';
import { cutAfter, joinTrees, parsePiece, pieceBefore, splitPoint, treePieces } from '../../ui/render/markdown-tree';
import { buildMilkdownEditor, documentFromTree, LaterBlocks, parseDocument } from '../../ui/render/milkdown-surface';
import { applyEdit, randomEdit, seededRandom } from './support/random-edits';

let ctx: Ctx;

beforeAll(async () => {
  document.body.innerHTML = '<div id="milkdown"></div>';
  ctx = (await buildMilkdownEditor({ onChange: () => undefined, editable: () => true })).editor.ctx;
});

/** The tree of the text from `from` on as the threads make it (copied as a message copies it), or null when refused. */
function treeInThreads(text: string, from: number): Root | null {
  const trees = treePieces(text, from).map((piece) => structuredClone(parsePiece(piece)));
  return trees.includes(null) ? null : joinTrees(trees as Root[]);
}

/** The document a long load makes, cutting its first blocks off after `firstChars`, or null when refused. */
function documentInSteps(text: string, firstChars: number): Node | null {
  const cut = cutAfter(text, firstChars);
  const firstTree = cut === -1 ? null : parsePiece(pieceBefore(text, cut));
  const rest = firstTree && treeInThreads(text, cut);
  if (!firstTree || !rest) return null;
  const later = new LaterBlocks(ctx, text);
  for (let i = 0; i < rest.children.length; i += 3) later.add(rest.children.slice(i, i + 3));
  return later.after(documentFromTree(ctx, firstTree, text));
}

/** The same document from the threads alone (a text whose first blocks are not cut off), or null. */
function documentInThreads(text: string): Node | null {
  const tree = treeInThreads(text, 0);
  return tree && documentFromTree(ctx, tree, text);
}

/** Which ways the text was cut, in steps and in threads; the documents made equal the editor's own. */
function expectSameDocument(text: string, label?: string): boolean[] {
  const whole = parseDocument(ctx, text).toJSON();
  const made = [documentInSteps(text, text.length >> 2), documentInThreads(text)];
  for (const doc of made) if (doc) expect(doc.toJSON(), label).toEqual(whole);
  return made.map((doc) => doc !== null);
}

describe('where a text is cut', () => {
  const head = 'intro\n\n';
  it.each<[string, string, number]>([
    ['the heading after a blank line nearest past the middle', `${head}# a\n\nbody\n\n## b\n\nend`, `${head}# a\n\nbody\n\n`.length],
    ['the last one before the middle when none follows', `${head}### a\n\n${'text '.repeat(20)}`, head.length],
    ['a heading that ends the text', `${'x'.repeat(40)}\n\n#`, 42],
    ['nowhere without a blank line before the heading', `${head}text\n# a\n\nend`, -1],
    ['nowhere at seven marks or without a space', `${head}####### a\n\n#b\n\nend`, -1],
    ['nowhere at an indented heading', `${head}  # a\n\nend`, -1],
    ['nowhere when a definition may be used across it', `${head}# a\n\n[x]\n\n[x]: /u`, -1],
    ['nowhere with carriage returns', `${head}# a\r\n\r\nend\n\n# b\n`, -1],
  ])('%s', (_, text, at) => {
    expect(splitPoint(text)).toBe(at);
  });
});

describe('a long text loaded in steps', () => {
  it.each<[string, string]>([
    ['a realistic document', makeDocument(30_000)],
    [
      'every kind of block and mark on both sides',
      [
        '# One\n\nSetext\n===\n\n- [ ] task\n- [x] done\n\n1. a\n\n3. b\n\n> quote\n> - in it\n\n| a | b |\n|---|:-:|\n| 1 | 2 |',
        '$$\n\\sum\n$$\n\n$x$ and **strong** __strong__ *em* _em_ ~~del~~ `code` <b>html</b> &amp; &copy; &#x4e2d; https://example.com',
        '<div>\nblock html\n</div>\n\n    indented code\n\n```js\nfenced\n```\n\n---\n\na hard break\\\nnext\n\n<br />\n\n\n\nafter empty lines',
      ].join('\n\n# Two\n\n'),
    ],
  ])('gives the editor the same document: %s', (_, text) => {
    expect(expectSameDocument(text)).toEqual([true, true]);
  });

  // Each text offers one cut, at a line that looks like a heading but belongs to the block above.
  it.each<[string, string]>([
    ['a fence', '```\ncode\n\n# in the fence\n```\n'],
    ['a formula block', '$$\nx\n\n# in the formula\n$$\n'],
    ['an HTML comment', '<!--\nnote\n\n# in the comment\n-->\n'],
    ['a script element', '<script>\nlet a;\n\n# in the script\n</script>\n'],
  ])('is not cut inside %s', (_, block) => {
    const text = `${'before '.repeat(10)}\n\n${block}\nafter`;
    expect(splitPoint(text)).toBeGreaterThan(0);
    expect([documentInSteps(text, 0), documentInThreads(text)]).toEqual([null, null]);
  });

  it('gives the same document after random edits wherever it is cut', () => {
    const pieces = ['\n\n# h\n', '```\n', '~~~\n', '$$\n', '<!--\n', '-->\n', '- ', '> ', '    ', '**b** _i_ *e*', '&amp; &#x4e2d;', '| a |\n|---|\n', '<pre>\n'];
    const random = seededRandom(11);
    let text = makeDocument(6_000);
    const cut = [0, 0];
    for (let i = 0; i < 250; i++) {
      text = applyEdit(text, randomEdit(text, random, pieces));
      expectSameDocument(text, `after edit ${i}`).forEach((made, way) => (cut[way] += Number(made)));
    }
    // Many edits leave a cut to make: the comparison is not an empty one.
    for (const count of cut) expect(count).toBeGreaterThan(50);
  }, 60_000);
});
