// What the syntax panel and the formatting shortcuts do in the rich-text editor: the editor's own
// commands, each one step of its undo history. The edit reaches the source text through the
// change report, as typing does.
import type { Ctx } from '@milkdown/ctx';
import { editorViewCtx } from '@milkdown/core';
import {
  createCodeBlockCommand,
  insertHrCommand,
  insertImageCommand,
  toggleEmphasisCommand,
  toggleInlineCodeCommand,
  toggleLinkCommand,
  toggleStrongCommand,
  wrapInBlockquoteCommand,
  wrapInBulletListCommand,
  wrapInHeadingCommand,
  wrapInOrderedListCommand,
} from '@milkdown/preset-commonmark';
import { insertTableCommand, toggleStrikethroughCommand } from '@milkdown/preset-gfm';
import { closeHistory } from '@milkdown/prose/history';
import { callCommand } from '@milkdown/utils';
import type { RichTextCommand } from './command-names';


/** A new link's address, to be typed over in the source or the editor's own link handling. */
const NEW_LINK = 'https://';

/** The items of the list around the caret become open tasks. */
function makeTasks(ctx: Ctx): boolean {
  if (!callCommand(wrapInBulletListCommand.key)(ctx)) return false;
  const view = ctx.get(editorViewCtx);
  const { $from } = view.state.selection;
  for (let depth = $from.depth; depth > 0; depth--) {
    const node = $from.node(depth);
    if (node.type.name !== 'list_item') continue;
    view.dispatch(view.state.tr.setNodeMarkup($from.before(depth), undefined, { ...node.attrs, checked: false }));
    return true;
  }
  return true;
}

const heading = (level: number) => callCommand(wrapInHeadingCommand.key, level);

// Made when asked for: a command's key exists only once the editor uses its plugin.
const commands = (): Readonly<Record<RichTextCommand, (ctx: Ctx) => boolean>> => ({
  bold: callCommand(toggleStrongCommand.key),
  italic: callCommand(toggleEmphasisCommand.key),
  strikethrough: callCommand(toggleStrikethroughCommand.key),
  inlineCode: callCommand(toggleInlineCodeCommand.key),
  heading1: heading(1),
  heading2: heading(2),
  heading3: heading(3),
  heading4: heading(4),
  heading5: heading(5),
  heading6: heading(6),
  quote: callCommand(wrapInBlockquoteCommand.key),
  bulletList: callCommand(wrapInBulletListCommand.key),
  orderedList: callCommand(wrapInOrderedListCommand.key),
  taskList: makeTasks,
  link: callCommand(toggleLinkCommand.key, { href: NEW_LINK }),
  image: callCommand(insertImageCommand.key, { src: NEW_LINK, alt: '描述' }),
  codeBlock: callCommand(createCodeBlockCommand.key),
  rule: callCommand(insertHrCommand.key),
  // A header row and one row of two columns, as the source pane's snippet has.
  table: callCommand(insertTableCommand.key, { row: 2, col: 2 }),
});

/** Runs a command in the editor, as an undo step of its own; false when it did not apply where the caret is. */
export function runRichTextCommand(ctx: Ctx, name: RichTextCommand): boolean {
  const view = ctx.get(editorViewCtx);
  view.focus();
  // Neither joined to the typing before it nor to what comes after.
  view.dispatch(closeHistory(view.state.tr));
  const done = commands()[name](ctx);
  view.dispatch(closeHistory(view.state.tr));
  return done;
}
