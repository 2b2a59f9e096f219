// The rich-text editor writes back the text of every block the user did not change, byte for
// byte, and an edited block in its own style where the edit allows; whatever it writes reads as
// the editor's document.
import type { Ctx } from '@milkdown/ctx';
import { editorStateCtx, parserCtx, serializerCtx } from '@milkdown/core';
import type { Node } from '@milkdown/prose/model';
import type { EditorState } from '@milkdown/prose/state';
import { beforeAll, describe, expect, it } from 'vitest';
import { makeDocument } from '../../../bench/pipeline/corpus';
import { mergeEdit } from '../../../ui/wysiwyg/block-merge';
import { KeptText, sameContent } from '../../../ui/wysiwyg/kept-text';
import { buildMilkdownEditor, readDocument } from '../../../ui/wysiwyg/surface';
import { seededRandom } from '../support/random-edits';
import { randomTransaction } from '../support/random-transactions';

let ctx: Ctx;

beforeAll(async () => {
  document.body.innerHTML = '<div id="milkdown"></div>';
  ({ ctx } = (await buildMilkdownEditor({ onChange: () => undefined, editable: () => true })).editor);
});

function loaded(text: string): { kept: KeptText; state: EditorState } {
  const read = readDocument(ctx, text);
  const kept = KeptText.of(text, read.doc, read.spans, ctx.get(serializerCtx), (piece) => ctx.get(parserCtx)(piece));
  expect(kept, 'every block placed').not.toBeNull();
  const empty = ctx.get(editorStateCtx);
  const state = empty.apply(empty.tr.replaceWith(0, empty.doc.content.size, read.doc.content));
  // The state's document shares the loaded blocks, as a load's does.
  return { kept: KeptText.of(text, state.doc, read.spans, ctx.get(serializerCtx), (piece) => ctx.get(parserCtx)(piece))!, state };
}

/** Where the first paragraph's text ends, to type at. */
function firstParagraphEnd(doc: Node): number | null {
  let found: number | null = null;
  doc.descendants((node, pos) => {
    if (found !== null) return false;
    if (node.type.name === 'paragraph' && node.content.size > 0) found = pos + node.nodeSize - 1;
    return found === null;
  });
  return found;
}

const lines = (text: string) => text.split('\n');

/** The lines of `after` that are not in `before` at the same place counted from either end. */
function changedLines(before: string, after: string): string[] {
  const a = lines(before);
  const b = lines(after);
  let head = 0;
  while (head < Math.min(a.length, b.length) && a[head] === b[head]) head++;
  let tail = 0;
  while (tail < Math.min(a.length, b.length) - head && a[a.length - 1 - tail] === b[b.length - 1 - tail]) tail++;
  return b.slice(head, b.length - tail);
}

/** Documents the editor's own serialiser writes differently from how they were typed. */
const styles: [string, string, string][] = [
  ['bullets and blank lines', '* one\n* two\n\n\n+ three\n', '* one字\n'],
  ['emphasis markers and escapes', 'Some _em_ and __strong__ text, 1\\. x\n\nnext\n', 'Some _em_ and __strong__ text, 1\\. x字\n'],
  ['reference links and definitions', 'See [the site][s] and [unused].\n\n[s]: https://example.com "Title"\n[unused]: https://e.com\n', 'See [the site][s] and [unused].字\n'],
  ['setext heading, indented code, tilde fence', 'Title\n=====\n\npara\n\n    indented\n\n~~~py\nx\n~~~\n', 'para字\n'],
  ['table delimiter row, autolink, entity, hard break', 'a  \nb <https://e.com> &amp; c\n\n| a | b |\n|:--|--:|\n| 1 | 2 |\n', 'b <https://e.com> &amp; c字\n'],
  ['HTML and comments', 'para\n<!-- note -->\n\n<div>\nx\n</div>\n', 'para字\n'],
  ['empty items and tasks', 'text\n\n- # Heading\n-\n- b\n\n- [ ] \n', 'text字\n'],
  ['formulas in links and emphasis', 'x\n\n[$x$](https://e.com) **$y$** z\n\n$$x$$\n', 'x字\n'],
  ['Chinese text', '# 标题\n\n这是*“斜体”*字，**重要：**注意。\n\n* 列表\n', '这是*“斜体”*字，**重要：**注意。字\n'],
];

describe('kept text', () => {
  it.each(styles)('an untouched document is written back byte for byte, one typed character changes its paragraph only: %s', (_, text, paragraph) => {
    const { kept, state } = loaded(text);
    expect(kept.markdown(state.doc)).toBe(text);
    const at = firstParagraphEnd(state.doc)!;
    const typed = state.apply(state.tr.insertText('字', at));
    const written = kept.markdown(typed.doc)!;
    expect(changedLines(text, written).join('\n') + '\n').toBe(paragraph);
    // Undone: the text as loaded.
    const undone = typed.apply(typed.tr.delete(at, at + 1));
    expect(kept.markdown(undone.doc)).toBe(text);
  });

  it.each([
    ['an empty item and a heading in an item', '- # Heading\n-\n- b\n', '- # Heading\n-\n- b字\n'],
    ['a link and bold around formulas', '[$x$](https://e.com) **$y$** z\n', '[$x$](https://e.com) **$y$** z字\n'],
    ['a comment, an entity and a hard break', 'a <!-- c --> &amp;\\\nb\n', 'a <!-- c --> &amp;\\\nb字\n'],
    ['a reference and its definition', '[a][r] b\n\n[r]: /u "T"\n', '[a][r] b字\n\n[r]: /u "T"\n'],
    ['one tilde and dollars that are no formula', '~a~ costs $5 and $10\n', '~a~ costs $5 and $10字\n'],
  ])('a changed block keeps what it holds: %s', (_, text, expected) => {
    const { kept, state } = loaded(text);
    const at = firstParagraphEnd(state.doc)!;
    // The last paragraph of the first block is typed in: its end is where the block's text ends.
    let end = at;
    state.doc.child(0).descendants((node, pos) => {
      if (node.type.name === 'paragraph' && node.content.size > 0) end = pos + 1 + node.nodeSize - 1;
    });
    expect(kept.markdown(state.apply(state.tr.insertText('字', end)).doc)).toBe(expected);
  });

  it.each([
    ['a block removed', 'a\n\nb\n\nc\n', (s: EditorState) => s.tr.delete(s.doc.child(0).nodeSize, s.doc.child(0).nodeSize + s.doc.child(1).nodeSize), 'a\n\nc\n'],
    ['the last block removed', 'a\n\nb', (s: EditorState) => s.tr.delete(s.doc.child(0).nodeSize, s.doc.content.size), 'a'],
    ['a paragraph added at the end', '# h\ntext\n', (s: EditorState) => s.tr.insert(s.doc.content.size, s.schema.nodes.paragraph.create(null, s.schema.text('new'))), '# h\ntext\n\nnew\n'],
    ['a paragraph added after definitions at the end', 'a\n\n[d]: /x\n', (s: EditorState) => s.tr.insert(s.doc.content.size, s.schema.nodes.paragraph.create(null, s.schema.text('[d]'))), 'a\n\n[d]: /x\n\n\\[d]\n'],
    ['typed into a text of definitions only', '[d]: /x\n', (s: EditorState) => s.tr.insertText('b', 1), '[d]: /x\n\nb\n'],
    ['a paragraph added first', '* a\n', (s: EditorState) => s.tr.insert(0, s.schema.nodes.paragraph.create(null, s.schema.text('new'))), 'new\n\n* a\n'],
    [
      'a definition between removed blocks stays',
      'a\n\nb\n\n[d]: /x\n\nc\n\n[d]\n',
      (s: EditorState) => s.tr.delete(0, s.doc.child(0).nodeSize + s.doc.child(1).nodeSize + s.doc.child(2).nodeSize),
      '[d]: /x\n\n[d]\n',
    ],
  ])('blocks removed and added keep what is around them: %s', (_, text, edit, expected) => {
    const { kept, state } = loaded(text);
    expect(kept.markdown(state.apply(edit(state)).doc)).toBe(expected);
  });

  it.each([
    ['the fixtures', styles.map(([, text]) => text).join('\n\n')],
    ['a realistic document', makeDocument(6_000)],
  ])('whatever is written after random edits reads as the editor document: %s', (_, text) => {
    const random = seededRandom(text.length);
    let { kept, state } = loaded(text);
    for (let i = 0; i < 150; i++) {
      const tr = randomTransaction(ctx, state, random);
      if (!tr) continue;
      state = state.apply(tr);
      const written = kept.markdown(state.doc);
      if (written === null) continue;
      const read = ctx.get(parserCtx)(written);
      const blocks = (doc: Node) => {
        const all: Node[] = [];
        doc.forEach((block) => (block.type.name === 'paragraph' && block.content.size === 0 ? undefined : all.push(block)));
        return all;
      };
      const [got, wanted] = [blocks(read), blocks(state.doc)];
      expect(got.length, `after edit ${i}`).toBe(wanted.length);
      got.forEach((block, k) => expect(sameContent(block, wanted[k]), `after edit ${i}, block ${k}: ${written}`).toBe(true));
      if (i % 25 === 0) ({ kept, state } = loaded(written));
    }
  }, 60_000);
});

describe('an edit made in the block own text', () => {
  it.each<[string, string, string, string, string | null]>([
    ['the editor form is the own text', 'a b', 'a b', 'a xb', 'a xb'],
    ['other bullets', '- a\n- b\n', '* a\n* b\n', '- a\n- bc\n', '* a\n* bc\n'],
    ['text typed after an escape the editor adds', 'x\\_y z', 'x_y z', 'x\\_y zz', 'x_y zz'],
    ['an edit inside what the two write differently', '- a', '* a', '+ a', null],
    ...((items) => [['a long list, every bullet other', items('-'), items('*'), items('-').replace('- 300\n', '- 300x\n'), items('*').replace('* 300\n', '* 300x\n')]])(
      (bullet: string) => Array.from({ length: 600 }, (_, i) => `${bullet} ${i}\n`).join(''),
    ) as [string, string, string, string, string][],
    ['nothing edited', '- a', '* a', '- a', '* a'],
    ['text removed', 'one two three', 'one  two three', 'one three', 'one  three'],
    ['text removed where both agree', '**b** one two', '__b__ one two', '**b** two', '__b__ two'],
  ])('%s', (_, base, own, edited, expected) => {
    expect(mergeEdit(base, own, edited)).toBe(expected);
  });
});
