// Random edits made in the rich-text editor, as a user's typing, pasting and commands make them.
import type { Ctx } from '@milkdown/ctx';
import { Fragment, Slice } from '@milkdown/prose/model';
import type { EditorState, Transaction } from '@milkdown/prose/state';
import { findWrapping } from '@milkdown/prose/transform';
import { parseDocument } from '../../../ui/wysiwyg/surface';

/** Pieces of Markdown that make blocks of every kind. */
export const markdownPieces = ['- ', '> ', '\n\n', '* x\n', '1. y\n', '```\n', '$$\n', '| a |\n|---|\n', '# h\n', '---\n', '<b>', '[x]: /u\n'];

/** One random edit made in the editor: typing, deleting, splitting, pasting, wrapping, changing a block's kind. */
export function randomTransaction(ctx: Ctx, state: EditorState, random: () => number): Transaction | null {
  const { doc, schema } = state;
  const tr = state.tr;
  const at = 1 + Math.floor(random() * Math.max(1, doc.content.size - 1));
  const $at = doc.resolve(Math.min(at, doc.content.size));
  const kind = random();
  try {
    if (kind < 0.3) {
      if (!$at.parent.inlineContent) return null;
      tr.insertText(['a', ' ', '*', '#', '-', '`', '1.', '\\', '$', '|', '中'][Math.floor(random() * 11)], $at.pos);
    } else if (kind < 0.45) {
      tr.delete($at.pos, Math.min(doc.content.size, $at.pos + 1 + Math.floor(random() * 5)));
    } else if (kind < 0.55) {
      if (!$at.parent.isTextblock) return null;
      tr.split($at.pos);
    } else if (kind < 0.7) {
      const pasted = parseDocument(ctx, markdownPieces[Math.floor(random() * markdownPieces.length)] + 'text');
      tr.replaceRange($at.pos, Math.min(doc.content.size, $at.pos + Math.floor(random() * 10)), new Slice(pasted.content, 1, 1));
    } else if (kind < 0.8) {
      const types = [schema.nodes.blockquote, schema.nodes.bullet_list, schema.nodes.ordered_list];
      const range = $at.blockRange();
      const wrapping = range && findWrapping(range, types[Math.floor(random() * types.length)]);
      if (!range || !wrapping) return null;
      tr.wrap(range, wrapping);
    } else if (kind < 0.9) {
      const types = [schema.nodes.heading, schema.nodes.paragraph, schema.nodes.code_block];
      tr.setBlockType($at.pos, $at.pos, types[Math.floor(random() * types.length)]);
    } else {
      // A whole top-level block removed or repeated, so runs of lists meet and part.
      const index = $at.index(0);
      const block = doc.child(index);
      const start = $at.posAtIndex(index, 0);
      if (random() < 0.3) tr.delete(start, start + block.nodeSize);
      else tr.insert(start, Fragment.from(block));
    }
  } catch {
    return null;
  }
  return tr.docChanged ? tr : null;
}
