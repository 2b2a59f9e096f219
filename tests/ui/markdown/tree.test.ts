// A long text is loaded in steps: its first blocks parsed at once, the rest in pieces on two
// threads and built a slice of blocks at a time. The document that makes must equal the one the
// editor builds from the whole text, and a cut that would change anything must be refused.
import type { Ctx } from '@milkdown/ctx';
import { Fragment, type Node } from '@milkdown/prose/model';
import type { Root } from 'mdast';
import { beforeAll, describe, expect, it } from 'vitest';
import { makeDocument } from '../../../bench/pipeline/corpus';
import { cutAfter } from '../../../ui/markdown/cuts';
import { joinTrees, parsePiece, pieceBefore, treePieces } from '../../../ui/markdown/tree';
import { buildMilkdownEditor, documentFromTree, headingIdCounter, LaterBlocks, parseDocument } from '../../../ui/wysiwyg/surface';
import { applyEdit, randomEdit, seededRandom } from '../support/random-edits';

let ctx: Ctx;

beforeAll(async () => {
  document.body.innerHTML = '<div id="milkdown"></div>';
  ctx = (await buildMilkdownEditor({ onChange: () => undefined, editable: () => true })).editor.ctx;
});

/** The trees of the text's pieces from `from` on as the threads make them (copied as a message copies them), or null when refused. */
function treesInThreads(text: string, from: number, count: number): Root[] | null {
  const trees = treePieces(text, from, count).map((piece) => structuredClone(parsePiece(piece)));
  return trees.includes(null) ? null : (trees as Root[]);
}

/** The document a long load makes, cutting its first blocks off after `firstChars`, or null when refused. */
function documentInSteps(text: string, firstChars: number): Node | null {
  const cut = cutAfter(text, firstChars);
  const firstTree = cut === -1 ? null : parsePiece(pieceBefore(text, cut));
  const rest = firstTree && treesInThreads(text, cut, 3);
  if (!firstTree || !rest) return null;
  const ids = headingIdCounter(ctx);
  let doc = documentFromTree(ctx, firstTree, text, ids);
  for (const tree of rest) {
    const later = new LaterBlocks(ctx, text, ids);
    for (let i = 0; i < tree.children.length; i += 3) later.add(tree.children.slice(i, i + 3));
    doc = doc.type.create(doc.attrs, doc.content.append(Fragment.fromArray(later.blocks())));
  }
  return doc;
}

/** The same document from the threads alone (a text whose first blocks are not cut off), or null. */
function documentInThreads(text: string): Node | null {
  const trees = treesInThreads(text, 0, 2);
  return trees && documentFromTree(ctx, joinTrees(trees), text);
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
  // Where the pieces start when the text is asked for two.
  it.each<[string, string, number[]]>([
    ['at the first heading after a blank line past the middle', `${head}# a\n\nbody\n\n## b\n\nend`, [0, `${head}# a\n\nbody\n\n`.length]],
    ['nowhere when no heading follows the middle', `${head}### a\n\n${'text '.repeat(20)}`, [0]],
    ['at a heading that ends the text', `${'x'.repeat(40)}\n\n#`, [0, 42]],
    ['nowhere without a blank line before the heading', `text\n${head}text\n# a\n\nend`, [0]],
    ['nowhere at seven marks or without a space', `${head}${head}####### a\n\n#b\n\nend`, [0]],
    ['nowhere at an indented heading', `${head}${head}  # a\n\nend`, [0]],
    ['nowhere when a definition may be used across it', `${head}${head}# a\n\n[x]\n\n[x]: /u`, [0]],
    ['nowhere with carriage returns', `${head}${head}# a\r\n\r\nend\n\n# b\n`, [0]],
  ])('%s', (_, text, starts) => {
    expect(treePieces(text).map((piece) => piece.offsetBefore)).toEqual(starts);
  });

  it('cuts into pieces of about equal length, each ending with the heading the next starts with', () => {
    const text = Array.from({ length: 40 }, (_, i) => `## ${i}\n\n${'words '.repeat(20)}`).join('\n\n');
    const pieces = treePieces(text, 0, 4);
    expect(pieces).toHaveLength(4);
    for (const [i, piece] of pieces.entries()) {
      expect(piece.text.length).toBeGreaterThan(text.length / 5);
      if (i < 3) expect(piece.text.endsWith(pieces[i + 1].text.slice(0, pieces[i + 1].text.indexOf('\n') + 1))).toBe(true);
    }
    // Without the heading lines parsed twice, the pieces make up the text.
    const own = pieces.map((piece, i) => (i < 3 ? piece.text.slice(0, pieces[i + 1].offsetBefore - piece.offsetBefore) : piece.text));
    expect(own.join('')).toBe(text);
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
    expect(treePieces(text)).toHaveLength(2);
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
