// One character typed in the rich-text editor at the end of a document's first paragraph, and
// what that does to the Markdown written back: how many lines change beyond the edited block,
// and whether the preview shows anything else differently.
import type { Ctx } from '@milkdown/ctx';
import { editorStateCtx, parserCtx, serializerCtx } from '@milkdown/core';
import type { Node } from '@milkdown/prose/model';
import { KeptText } from '../../../ui/wysiwyg/kept-text';
import { BlockSerialiser } from '../../../ui/wysiwyg/serialise';
import { readDocument } from '../../../ui/wysiwyg/surface';
import { createMarkdownRenderer } from '../../../ui/markdown/renderer';

export const TYPED = '字';

export interface TypingResult {
  /** Leaving without an edit gives the text back to the byte. */
  identical: boolean;
  /** Null when the document has no paragraph to type in. */
  typed: null | {
    /** Lines changed outside the lines of the top-level block typed in. */
    beyond: number;
    /** The preview shows another block differently (or blocks appear or go). */
    renderedElsewhere: boolean;
    /** The preview shows the edited block differently beyond the typed character. */
    renderedInBlock: boolean;
    text: string;
  };
}

/** How the Markdown is written: the kept text, or the editor's serialiser for the whole document. */
export type Writer = 'kept' | 'whole';

const renderer = createMarkdownRenderer();

function topLevelHtml(text: string): string[] {
  const holder = document.createElement('div');
  holder.innerHTML = renderer.render(text);
  return [...holder.children].map((element) => element.outerHTML);
}

/** The first paragraph with text, as [its top-level block's index, the place at its end]. */
function firstParagraph(doc: Node): [number, number] | null {
  let found: [number, number] | null = null;
  doc.forEach((block, offset, index) => {
    if (found) return;
    const visit = (node: Node, pos: number) => {
      if (found) return;
      if (node.type.name === 'paragraph' && node.textContent.trim() !== '') found = [index, pos + node.nodeSize - 1];
      else node.forEach((child, childOffset) => visit(child, pos + 1 + childOffset));
    };
    visit(block, offset);
  });
  return found;
}

/** The lines of the text that the top-level block at `span` stands on, [first, last]. */
function blockLines(text: string, span: readonly [number, number]): [number, number] {
  const lineOf = (at: number) => text.slice(0, at).split('\n').length - 1;
  return [lineOf(span[0]), lineOf(span[1])];
}

export function typeOneCharacter(ctx: Ctx, text: string, writer: Writer): TypingResult {
  const read = readDocument(ctx, text);
  const empty = ctx.get(editorStateCtx);
  const state = empty.apply(empty.tr.replaceWith(0, empty.doc.content.size, read.doc.content));
  const serialise = ctx.get(serializerCtx);
  const kept = KeptText.of(text, state.doc, read.spans, serialise, (piece) => ctx.get(parserCtx)(piece));
  const whole = new BlockSerialiser(serialise);
  const write = (doc: Node) => (writer === 'kept' ? (kept?.markdown(doc) ?? null) : null) ?? whole.markdown(doc);
  // Leaving untouched gives the source text back as it was, whoever writes.
  const identical = writer === 'whole' || write(state.doc) === text;
  const place = firstParagraph(state.doc);
  if (!place || read.spans.length !== state.doc.childCount) return { identical, typed: null };
  const written = write(state.apply(state.tr.insertText(TYPED, place[1])).doc);

  const before = text.split('\n');
  const after = written.split('\n');
  let head = 0;
  while (head < Math.min(before.length, after.length) && before[head] === after[head]) head++;
  let tail = 0;
  while (tail < Math.min(before.length, after.length) - head && before[before.length - 1 - tail] === after[after.length - 1 - tail]) tail++;
  const [first, last] = blockLines(text, read.spans[place[0]]);
  let beyond = 0;
  for (let line = head; line < Math.max(before.length - tail, head + (after.length - tail - head)); line++) if (line < first || line > last) beyond++;

  const was = topLevelHtml(text);
  const now = topLevelHtml(written);
  const differing = now.map((html, i) => html !== was[i]);
  const edited = now.findIndex((html) => html.includes(TYPED));
  const renderedElsewhere = now.length !== was.length || differing.some((differs, i) => differs && i !== edited);
  const renderedInBlock = !renderedElsewhere && edited !== -1 && now[edited].replace(TYPED, '') !== was[edited];
  return { identical, typed: { beyond, renderedElsewhere, renderedInBlock, text: written } };
}
