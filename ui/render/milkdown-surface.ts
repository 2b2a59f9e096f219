// The Milkdown editor behind the rich-text surface: built once, then driven only through the
// small interface the rich-text logic needs, so that logic can be tested without it.
import {
  Editor,
  defaultValueCtx,
  editorViewCtx,
  editorViewOptionsCtx,
  remarkStringifyOptionsCtx,
  rootCtx,
} from '@milkdown/core';
import { history } from '@milkdown/plugin-history';
import { listener, listenerCtx } from '@milkdown/plugin-listener';
import {
  katexOptionsCtx,
  mathBlockInputRule,
  mathBlockSchema,
  mathInlineInputRule,
  mathInlineSchema,
  remarkMathPlugin,
} from '@milkdown/plugin-math';
import { commonmark } from '@milkdown/preset-commonmark';
import { gfm, remarkGFMPlugin } from '@milkdown/preset-gfm';
import { getMarkdown, replaceAll } from '@milkdown/utils';
import type { SurfaceOptions, WysiwygSurface } from './wysiwyg';

export const MILKDOWN_ROOT = '#milkdown';

/**
 * Serialisation in the forms people usually type, so an edit rewrites as little of the rest of
 * the document as the editor allows. Emphasis and strong markers read from the text are kept by
 * the preset itself; these apply to what the editor creates and to list bullets, which it does
 * not remember.
 */
export const stringifyForms = { bullet: '-', emphasis: '*', strong: '*', rule: '-' } as const;

/** Tables keep one space inside each pipe but are not padded into aligned columns. */
export const tableForms = { tablePipeAlign: false } as const;

export async function createMilkdownSurface(options: SurfaceOptions): Promise<WysiwygSurface> {
  let editable = options.editable;
  const editor = await Editor.make()
    .config((ctx) => {
      ctx.set(rootCtx, MILKDOWN_ROOT);
      ctx.set(defaultValueCtx, '');
      ctx.get(listenerCtx).markdownUpdated(() => options.onChange());
      ctx.update(remarkStringifyOptionsCtx, (current) => ({ ...current, ...stringifyForms }));
      ctx.set(remarkGFMPlugin.options.key, tableForms);
      ctx.update(editorViewOptionsCtx, (current) => ({ ...current, editable: () => editable }));
      // With KaTeX's default, one invalid formula makes a whole load throw.
      ctx.set(katexOptionsCtx.key, { throwOnError: false });
    })
    .use(commonmark)
    .use(gfm)
    .use(history)
    .use(listener)
    .use(remarkMathPlugin)
    .use(katexOptionsCtx)
    .use(mathInlineSchema)
    .use(mathBlockSchema)
    .use(mathBlockInputRule)
    .use(mathInlineInputRule)
    .create();

  return {
    load: (text) =>
      editor.action((ctx) => {
        const before = ctx.get(editorViewCtx).state;
        replaceAll(text, true)(ctx);
        // A text the parser gives no document for leaves the old state in place silently.
        if (ctx.get(editorViewCtx).state === before) throw new Error('the Markdown parser gave no document');
      }),
    markdown: () => editor.action(getMarkdown()),
    focus: () => editor.action((ctx) => ctx.get(editorViewCtx).focus()),
    setEditable: (value) => {
      editable = value;
      // Props are read again on every update; an empty one refreshes contenteditable.
      editor.action((ctx) => ctx.get(editorViewCtx).setProps({}));
    },
  };
}
