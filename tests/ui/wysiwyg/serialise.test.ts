// The rich-text editor writes its Markdown block by block, keeping each block's Markdown with the
// block. After any sequence of edits, in the editor or in the text it loads, that must equal the
// editor's serialiser writing the whole document.
import type { Ctx } from '@milkdown/ctx';
import { editorStateCtx, serializerCtx } from '@milkdown/core';
import type { Node } from '@milkdown/prose/model';
import { beforeAll, describe, expect, it } from 'vitest';
import { makeDocument } from '../../../bench/pipeline/corpus';
import { buildMilkdownEditor, parseDocument } from '../../../ui/wysiwyg/surface';
import { BATCH_MARKER_TEXT, BlockSerialiser } from '../../../ui/wysiwyg/serialise';
import { applyEdit, randomEdit, seededRandom } from '../support/random-edits';
import { markdownPieces, randomTransaction } from '../support/random-transactions';

/** Documents whose blocks are written differently next to certain neighbours, or end oddly. */
const fixtures = [
  '- a\n- b\n\n* c\n\n+ d\n\n1. e\n\n1) f\n\n- g',
  '- a\n\n---\n\n- b\n\n    code after a list\n\nafter',
  '- [ ] task\n- [x] done\n\n1. one\n\n3. three\n\n- - nested empty\n',
  'a hard break at the end\\\n\n<div>\nhtml\n</div>\n\n<br />\n\n\n\nempty lines kept',
  '| a | b |\n|---|:-:|\n| 1 | 2 |\n\n> quote\n> - list in quote\n\n$$\n\\sum\n$$\n\n$x$ inline',
  '# Title\n\nSetext\n===\n\n```js\ncode\n```\n\n~~~\ntilde\n~~~\n\n[ref]: https://example.com\n\n[ref]',
  `a paragraph of the word that cuts batches apart:\n\n${BATCH_MARKER_TEXT}\n\n- and a list\n\n${BATCH_MARKER_TEXT}`,
  'x\n\n\\# not a heading\n\n1\\. not a list\n\n\\- not a bullet\n\n*emphasis* **strong** `code` ~~gone~~',
];

let ctx: Ctx;
let serialise: (doc: Node) => string;

beforeAll(async () => {
  document.body.innerHTML = '<div id="milkdown"></div>';
  const { editor } = await buildMilkdownEditor({ onChange: () => undefined, editable: () => true });
  ctx = editor.ctx;
  serialise = ctx.get(serializerCtx);
});

describe('block-by-block Markdown', () => {
  it.each<[string, string]>([
    ...fixtures.map((text, i): [string, string] => [`fixture ${i + 1}`, text]),
    ['a realistic document', makeDocument(8_000)],
  ])('equals the whole document written at once after random edits in the editor: %s', (_, text) => {
    const random = seededRandom(text.length);
    const cached = new BlockSerialiser(serialise);
    let state = ctx.get(editorStateCtx);
    state = state.apply(state.tr.replaceWith(0, state.doc.content.size, parseDocument(ctx, text).content));
    const earlier: Node[] = [];
    for (let i = 0; i < 120; i++) {
      const tr = randomTransaction(ctx, state, random);
      if (!tr) continue;
      state = state.apply(tr);
      expect(cached.markdown(state.doc), `after edit ${i}`).toBe(serialise(state.doc));
      if (i % 10 === 0) earlier.push(state.doc);
    }
    // Documents of earlier states still read as they were.
    for (const doc of earlier) expect(cached.markdown(doc)).toBe(serialise(doc));
  }, 60_000);

  it('equals the whole document written at once for texts edited at random and loaded again', () => {
    const random = seededRandom(7);
    const cached = new BlockSerialiser(serialise);
    let text = fixtures.join('\n\n');
    for (let i = 0; i < 150; i++) {
      text = applyEdit(text, randomEdit(text, random, markdownPieces));
      const doc = parseDocument(ctx, text);
      expect(cached.markdown(doc), `after edit ${i}`).toBe(serialise(doc));
    }
  }, 60_000);

  it('writes every block ahead of time in slices and then reads the document without writing', () => {
    const doc = parseDocument(ctx, Array(4).fill(fixtures.join('\n\n')).join('\n\n'));
    let writes = 0;
    const counting = new BlockSerialiser((d) => (writes++, serialise(d)));
    let slices = 0;
    while (!counting.warm(doc, () => writes > slices)) slices++;
    expect(slices).toBeGreaterThan(0);
    const written = writes;
    expect(counting.markdown(doc)).toBe(serialise(doc));
    expect(writes).toBe(written);
  });
});
