// The Milkdown editor behind the rich-text surface: built once, then driven only through the
// small interface the rich-text logic needs, so that logic can be tested without it.
import {
  Editor,
  defaultValueCtx,
  editorStateOptionsCtx,
  editorViewCtx,
  editorViewOptionsCtx,
  parserCtx,
  prosePluginsCtx,
  remarkStringifyOptionsCtx,
  rootCtx,
  schemaCtx,
  serializerCtx,
} from '@milkdown/core';
import type { Ctx } from '@milkdown/ctx';
import { history } from '@milkdown/plugin-history';
import {
  katexOptionsCtx,
  mathBlockInputRule,
  mathBlockSchema,
  mathInlineInputRule,
  mathInlineSchema,
  remarkMathPlugin,
} from '@milkdown/plugin-math';
import {
  bulletListSchema,
  commonmark,
  headingIdGenerator,
  headingSchema,
  listItemSchema,
  orderedListSchema,
  syncHeadingIdPlugin,
  syncListOrderPlugin,
} from '@milkdown/preset-commonmark';
import { gfm, remarkGFMPlugin } from '@milkdown/preset-gfm';
import type { Node } from '@milkdown/prose/model';
import { EditorState } from '@milkdown/prose/state';
import type { EditorView } from '@milkdown/prose/view';
import { $prose } from '@milkdown/utils';
import type { SurfaceOptions, WysiwygSurface } from './wysiwyg';
import { deferredBlocksPlugin } from './wysiwyg-deferred-blocks';
import { wysiwygDrawing } from './wysiwyg-drawing';
import { changeReport, type ChangeReport } from './wysiwyg-report';
import { headingIdPlugin, warmHeadingIds, withHeadingIds } from './wysiwyg-heading-ids';
import { checkListOrder, listOrderPlugin, type ListTypes } from './wysiwyg-list-order';
import { BlockSerialiser } from './wysiwyg-serialise';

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

/**
 * The top-level blocks drawn only near the view. Display formulas keep their own view, which
 * typesets them: they are few and short beside the text around them.
 */
const DEFERRED_TYPES = ['paragraph', 'heading', 'blockquote', 'bullet_list', 'ordered_list', 'code_block', 'table', 'hr'];

/** The editor's scrolling box. */
const scroller = (view: EditorView) => view.dom.closest<HTMLElement>(MILKDOWN_ROOT);

/** How long one slice of writing blocks ahead of time may hold the page. */
const WARM_SLICE_MS = 12;

export interface MilkdownOptions {
  /** The change report, 200 ms after the last change of the document. */
  onChange(): void;
  editable(): boolean;
}

/** The editor with our plugins, mounted in the root element. */
export async function buildMilkdownEditor(options: MilkdownOptions): Promise<{ editor: Editor; report: ChangeReport }> {
  const report = changeReport(() => options.onChange());
  // Ids are set while loading and then only where an edit moved them, not one step per heading.
  const headingIds = $prose((ctx) =>
    headingIdPlugin(
      () => headingSchema.type(ctx),
      () => ctx.get(headingIdGenerator.key),
    ),
  );
  const listOrder = $prose((ctx) => listOrderPlugin(() => listTypes(ctx)));
  const editor = await Editor.make()
    .config((ctx) => {
      ctx.set(rootCtx, MILKDOWN_ROOT);
      ctx.set(defaultValueCtx, '');
      ctx.update(remarkStringifyOptionsCtx, (current) => ({ ...current, ...stringifyForms }));
      ctx.set(remarkGFMPlugin.options.key, tableForms);
      ctx.update(editorViewOptionsCtx, (current) => ({ ...current, editable: options.editable }));
      // With KaTeX's default, one invalid formula makes a whole load throw.
      ctx.set(katexOptionsCtx.key, { throwOnError: false });
    })
    .use(commonmark.filter((plugin) => plugin !== syncHeadingIdPlugin && plugin !== syncListOrderPlugin))
    .use(headingIds)
    .use(listOrder)
    .use($prose(() => report.plugin))
    .use(gfm)
    .use(history)
    .use(remarkMathPlugin)
    .use(katexOptionsCtx)
    .use(mathInlineSchema)
    .use(mathBlockSchema)
    .use(mathBlockInputRule)
    .use(mathInlineInputRule)
    .use(wysiwygDrawing)
    .use($prose((ctx) => deferredBlocksPlugin(DEFERRED_TYPES.filter((name) => name in ctx.get(schemaCtx).nodes), scroller)))
    .create();
  return { editor, report };
}

export const listTypes = (ctx: Ctx): ListTypes => ({ ordered: orderedListSchema.type(ctx), bullet: bulletListSchema.type(ctx), item: listItemSchema.type(ctx) });

/** The document a text gives, with its heading ids; throws when the parser gives none. */
export function parseDocument(ctx: Ctx, text: string): Node {
  const parsed = ctx.get(parserCtx)(text);
  // A text the parser gives no document for would leave the old document in place silently.
  if (!parsed) throw new Error('the Markdown parser gave no document');
  return withHeadingIds(parsed, headingSchema.type(ctx), ctx.get(headingIdGenerator.key));
}

export async function createMilkdownSurface(options: SurfaceOptions): Promise<WysiwygSurface> {
  let editable = options.editable;
  const { editor, report } = await buildMilkdownEditor({ onChange: options.onChange, editable: () => editable });

  const serialiser = editor.action((ctx) => new BlockSerialiser(ctx.get(serializerCtx)));
  const currentDoc = () => editor.action((ctx) => ctx.get(editorViewCtx).state.doc);

  // After a load, the headings inside blocks are found, the lists looked through and the blocks
  // written in short slices while the page is idle, so neither the first keystroke nor the first
  // change report goes through the whole document at once. The first two are quick and come first.
  let warming: ReturnType<typeof setTimeout> | undefined;
  const warm = (doc: Node) => {
    clearTimeout(warming);
    const [headingType, lists] = editor.action((ctx) => [headingSchema.type(ctx), listTypes(ctx)] as const);
    const slice = () => {
      const until = performance.now() + WARM_SLICE_MS;
      const stop = () => performance.now() > until;
      const done = warmHeadingIds(doc, headingType, stop) && checkListOrder(doc, lists, stop) && serialiser.warm(doc, stop);
      warming = done ? undefined : setTimeout(slice, 0);
    };
    warming = setTimeout(slice, 0);
  };

  const load = (text: string) =>
    editor.action((ctx) => {
      const view = ctx.get(editorViewCtx);
      const doc = parseDocument(ctx, text);
      const schema = ctx.get(schemaCtx);
      // A new state: the undo history starts empty and the load is never reported as a change.
      view.updateState(EditorState.create(ctx.get(editorStateOptionsCtx)({ schema, doc, plugins: ctx.get(prosePluginsCtx) })));
      report.settled(view.state.doc);
      warm(view.state.doc);
    });

  return {
    load,
    revision: currentDoc,
    markdown: (revision) => {
      if (revision !== undefined) return serialiser.markdown(revision as Node);
      const doc = currentDoc();
      const text = serialiser.markdown(doc);
      report.settled(doc);
      return text;
    },
    focus: () => editor.action((ctx) => ctx.get(editorViewCtx).focus()),
    setEditable: (value) => {
      editable = value;
      // Props are read again on every update; an empty one refreshes contenteditable.
      editor.action((ctx) => ctx.get(editorViewCtx).setProps({}));
    },
  };
}
