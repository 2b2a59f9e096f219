// The Milkdown editor behind the rich-text surface: built once, then driven only through the
// small interface the rich-text logic needs, so that logic can be tested without it.
import {
  Editor,
  defaultValueCtx,
  editorStateOptionsCtx,
  editorViewCtx,
  editorViewOptionsCtx,
  parserCtx,
  remarkCtx,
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
  remarkPreserveEmptyLinePlugin,
  syncHeadingIdPlugin,
  syncListOrderPlugin,
} from '@milkdown/preset-commonmark';
import { gfm, remarkGFMPlugin } from '@milkdown/preset-gfm';
import { Fragment, type Node } from '@milkdown/prose/model';
import { ParserState } from '@milkdown/transformer';
import type { Root, RootContent } from 'mdast';
import { EditorState, Plugin, Selection, TextSelection } from '@milkdown/prose/state';
import type { EditorView } from '@milkdown/prose/view';
import { $prose, $remark } from '@milkdown/utils';
import { gfmOptions, remarkSyntaxAfterMath, remarkTransforms } from '../markdown/dialect';
import type { SurfaceOptions, TextPlace, WysiwygSurface } from './surface-contract';
import { blockIndex, topLevelStarts } from './touched-blocks';
import { deferredBlocksPlugin } from './deferred-blocks';
import { asLoadStep, isLoadStep } from './load-step';
import { wysiwygDrawing } from './drawing';
import { formulaKeys } from './formulas';
import { runRichTextCommand } from './commands';
import { wysiwygPictureParts } from './pictures';
import { wysiwygSpelling } from './spelling';
import { changeReport, type ChangeReport } from './report';
import { headingIdPlugin, headingIdTransaction, idCounter, warmHeadingIds, withHeadingIds, type IdCounter } from './heading-ids';
import { firstBlocksCut } from '../markdown/cuts';
import { BYTE_ORDER_MARK, joinTrees, parsePiece, pieceBefore } from '../markdown/tree';
import { parseInThread } from '../markdown/tree-workers';
import { checkListOrder, listOrderPlugin, type ListTypes } from './list-order';
import { BlockSerialiser } from './serialise';
import { blockOfOffset, KeptText, type Span } from './kept-text';
import { tableFixupsWhereChanged } from './tables';
import { codeColoursPlugin } from './code-colours';
import { tableEditing } from './table-editing';
import { WorkAhead } from './work-ahead';

export const MILKDOWN_ROOT = '#milkdown';


/**
 * Serialisation in the forms people usually type, so an edit rewrites as little of the rest of
 * the document as the editor allows. Emphasis and strong markers read from the text are kept by
 * the preset itself; these apply to what the editor creates and to list bullets, which it does
 * not remember.
 */
export const stringifyForms = { bullet: '-', emphasis: '*', strong: '*', rule: '-' } as const;

/**
 * Plugins of the preset left out: heading ids and list numbers are kept in step where edits move
 * them (heading-ids.ts, list-order.ts), and an empty paragraph is written as nothing, never as
 * the "<br />" line the preview shows as text (an empty list item stays a bare marker).
 */
const LEFT_OUT: readonly unknown[] = [syncHeadingIdPlugin, syncListOrderPlugin, remarkPreserveEmptyLinePlugin].flat();

/** Tables keep one space inside each pipe but are not padded into aligned columns. */
export const tableForms = { tablePipeAlign: false } as const;

/**
 * The top-level blocks drawn only near the view. Display formulas keep their own view, which
 * typesets them: they are few and short beside the text around them.
 */
const DEFERRED_TYPES = ['paragraph', 'heading', 'blockquote', 'bullet_list', 'ordered_list', 'code_block', 'table', 'hr'];

/** The editor's scrolling box. */
const scroller = (view: EditorView) => view.dom.closest<HTMLElement>(MILKDOWN_ROOT);

/**
 * Scrolls the block at `pos` to the top of the editor's box. A block far from the view is a box of
 * an estimated height until drawn: the place is taken again once the blocks around it are drawn.
 */
function bringToTop(view: EditorView, pos: number): void {
  const toTop = () => {
    const box = scroller(view);
    const element = view.nodeDOM(pos);
    if (!box || !(element instanceof HTMLElement)) return;
    box.scrollTop += element.getBoundingClientRect().top - box.getBoundingClientRect().top;
  };
  toTop();
  requestAnimationFrame(() => {
    toTop();
    requestAnimationFrame(toTop);
  });
}

/** The top-level block at the top of the editor's box. */
function firstBlockInView(view: EditorView): number {
  const box = scroller(view);
  if (!box || box.clientHeight === 0) return 0;
  const edge = box.getBoundingClientRect();
  const content = view.dom.getBoundingClientRect();
  // Runs of blocks far from the view are not laid out: the point under the top of the view is
  // always in one that is.
  const found = view.posAtCoords({ left: content.left + Math.min(40, content.width / 2), top: edge.top + 4 });
  return found ? Math.max(0, blockIndex(view.state.doc, found.pos)) : 0;
}

/** How long one slice of writing blocks ahead of time may hold the page. */
const WARM_SLICE_MS = 12;

/**
 * How long one step of completing a long load may hold the page; the blocks built at a time
 * within it; and how many blocks one step appends (updating the view goes through all blocks).
 * Two steps often run back to back, with the engine's own work between: at 1 MB, steps of 20 ms
 * in slices of 10 blocks left the page unanswering for 90-118 ms at most, against 95-180 ms for
 * 30 ms in slices of 20 (four runs each), the whole no later.
 */
const STEP_MS = 20;
const ADDED_BLOCKS = 10;
const APPENDED_BLOCKS = 400;
/** The pieces the rest is parsed in: the first are back, built and appended while the last are parsed. */
const REST_PIECES = 6;

/**
 * Runs an update that cannot move what is in view (blocks appended at the end) without the
 * editor keeping the scroll position. It keeps it only where the engine has no scroll anchoring,
 * as here, by reading the layout before and after the update: two layouts of the whole document
 * per step of a load.
 */
function withoutKeepingScroll(view: EditorView, update: () => void): void {
  const style = view.dom.style;
  Object.defineProperty(style, 'overflowAnchor', { value: 'none', configurable: true });
  try {
    update();
  } finally {
    delete (style as { overflowAnchor?: string }).overflowAnchor;
  }
}

/** A task after the ones already waiting (a timer's would be clamped and may run first). */
function nextTask(): Promise<void> {
  const channel = new MessageChannel();
  return new Promise((resolve) => {
    channel.port1.onmessage = () => resolve();
    channel.port2.postMessage(null);
  });
}

export interface MilkdownOptions {
  /** The change report, 200 ms after the last change of the document. */
  onChange(): void;
  editable(): boolean;
  /**
   * True while the editor holds an empty document in place of a long text still parsed: only a
   * load may change it then. The editor stays editable meanwhile (making a long document editable
   * again made the engine style and lay out all of it at once); what is typed is undone at once.
   */
  refusingEdits?(): boolean;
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
      ctx.set(remarkGFMPlugin.options.key, { ...tableForms, ...gfmOptions });
      ctx.update(editorViewOptionsCtx, (current) => ({ ...current, editable: options.editable }));
      // An inline formula may be linked, bold or struck like the text around it: the plugin allows
      // no mark, and its reading would give the formula's text the marks (and end them there).
      ctx.update(mathInlineSchema.ctx.key, (schema) => (inner) => {
        const base = schema(inner);
        return {
          ...base,
          marks: '_',
          parseMarkdown: {
            match: base.parseMarkdown.match,
            runner: (state, node, type) => {
              const value = String(node.value ?? '');
              state.addNode(type, undefined, value === '' ? undefined : [state.schema.text(value)]);
            },
          },
        };
      });
      // With KaTeX's default, one invalid formula makes a whole load throw.
      ctx.set(katexOptionsCtx.key, { throwOnError: false });
    })
    .use(commonmark.filter((plugin) => !LEFT_OUT.includes(plugin)))
    .use(headingIds)
    .use(listOrder)
    .use($prose(() => report.plugin))
    .use($prose(() => new Plugin({ filterTransaction: (tr) => !tr.docChanged || isLoadStep(tr) || !options.refusingEdits?.() })))
    .use(gfm)
    .use(tableFixupsWhereChanged)
    .use(tableEditing)
    .use($prose(() => codeColoursPlugin()))
    .use(history)
    .use(remarkMathPlugin)
    .use(remarkSyntaxAfterMath.map((plugin, i) => $remark(`velumenSyntax${i}`, () => plugin as never)).flat())
    .use(remarkTransforms.map((plugin, i) => $remark(`velumenTransform${i}`, () => plugin as never)).flat())
    .use(katexOptionsCtx)
    .use(mathInlineSchema)
    .use(mathBlockSchema)
    .use(formulaKeys)
    .use(mathInlineInputRule)
    .use(wysiwygDrawing)
    .use([...wysiwygPictureParts, wysiwygSpelling])
    .use($prose((ctx) => deferredBlocksPlugin(DEFERRED_TYPES.filter((name) => name in ctx.get(schemaCtx).nodes), scroller)))
    .create();
  return { editor, report };
}

export const listTypes = (ctx: Ctx): ListTypes => ({ ordered: orderedListSchema.type(ctx), bullet: bulletListSchema.type(ctx), item: listItemSchema.type(ctx) });

/** The document a text gives, with its heading ids; throws when the parser gives none. */
export function parseDocument(ctx: Ctx, text: string): Node {
  return withIds(ctx, ctx.get(parserCtx)(text));
}

/** A document with the place in the text of each of its top-level blocks. */
export interface ReadDocument {
  doc: Node;
  spans: Span[];
}

/** The places of a tree's top-level blocks; none when one has no place. */
function spansOf(tree: Root): Span[] {
  const spans: Span[] = [];
  for (const block of tree.children) {
    const start = block.position?.start.offset;
    const end = block.position?.end.offset;
    if (start === undefined || end === undefined) return [];
    spans.push([start, end]);
  }
  return spans;
}

/** As parseDocument, with the places of the blocks: the same steps as the editor's own parser. */
export function readDocument(ctx: Ctx, text: string): ReadDocument {
  // The parser skips a byte order mark and counts its places from after it, where the editor
  // then reads emphasis markers: it is read without, and the places moved past it.
  const mark = text.startsWith(BYTE_ORDER_MARK) ? 1 : 0;
  const body = mark ? text.slice(1) : text;
  const read = readTree(ctx, ctx.get(remarkCtx).parse(body), body);
  return mark ? { doc: read.doc, spans: read.spans.map(([from, to]) => [from + mark, to + mark]) } : read;
}

/** Counts heading ids in document order; one counter goes through all the pieces of a load. */
export const headingIdCounter = (ctx: Ctx): IdCounter => idCounter(ctx.get(headingIdGenerator.key));

function withIds(ctx: Ctx, parsed: Node | undefined, ids = headingIdCounter(ctx)): Node {
  // A text the parser gives no document for would leave the old document in place silently.
  if (!parsed) throw new Error('the Markdown parser gave no document');
  return withHeadingIds(parsed, headingSchema.type(ctx), ctx.get(headingIdGenerator.key), ids);
}

type ParsedTree = Parameters<ParserState['next']>[0];

/**
 * The document of a text whose syntax tree was made apart (markdown-tree.ts): the steps the
 * editor's own parse takes after the syntax, the tree's transforms and the building of its nodes.
 */
export function documentFromTree(ctx: Ctx, tree: Root, text: string, ids?: IdCounter): Node {
  return readTree(ctx, tree, text, ids).doc;
}

export function readTree(ctx: Ctx, tree: Root, text: string, ids?: IdCounter): ReadDocument {
  const state = new ParserState(ctx.get(schemaCtx));
  const transformed = ctx.get(remarkCtx).runSync(tree, text) as Root;
  state.next(transformed as ParsedTree);
  return { doc: withIds(ctx, state.toDoc(), ids), spans: spansOf(transformed) };
}

/**
 * The nodes of a long text's later blocks, built a slice of blocks at a time. The transforms
 * look at a node and its parent only (with no definitions, which a cut text never has), so
 * slices give what the whole would.
 */
export class LaterBlocks {
  readonly #state: ParserState;
  readonly #spans: Span[] = [];
  #opened = false;

  constructor(
    private readonly ctx: Ctx,
    private readonly text: string,
    /** The counter that gave the ids of the blocks these follow. */
    private readonly ids: IdCounter,
  ) {
    this.#state = new ParserState(ctx.get(schemaCtx));
  }

  add(blocks: RootContent[]): void {
    const root = this.ctx.get(remarkCtx).runSync({ type: 'root', children: blocks } as Root, this.text) as Root;
    this.#spans.push(...spansOf(root));
    // The first slice opens the document the others go on filling.
    this.#state.next((this.#opened ? root.children : root) as ParsedTree);
    this.#opened = true;
  }

  /** These blocks, their heading ids counted on from those the counter saw; once. */
  blocks(): Node[] {
    const blocks: Node[] = [];
    // Only the new blocks are looked through: the whole took 25-65 ms at 1 MB, once per piece.
    if (this.#opened) withIds(this.ctx, this.#state.toDoc(), this.ids).forEach((block) => blocks.push(block));
    return blocks;
  }

  /** The places of the blocks in the text, as far as every block has one. */
  spans(): Span[] {
    return this.#spans;
  }

}

/**
 * A long load under way. Its document as loaded so far, without the edits made meanwhile (which
 * the editor's own document has); the blocks built and not appended yet; where the text not
 * built yet starts (null: nowhere).
 */
interface Underway {
  loaded: Node;
  /** The places of the blocks built so far, loaded and pending. */
  spans: Span[];
  pending: Node[];
  restFrom: number | null;
  /** Appends all that is left at once; the document as loaded, or null when that failed. */
  complete(): Node | null;
}

export async function createMilkdownSurface(options: SurfaceOptions): Promise<WysiwygSurface> {
  let editable = options.editable;
  let refusing = false;
  let underway: Underway | null = null;
  const ahead = new WorkAhead(options.onChange);
  const { editor, report } = await buildMilkdownEditor({ onChange: () => ahead.reportChange(), editable: () => editable, refusingEdits: () => refusing });

  const serialiser = editor.action((ctx) => new BlockSerialiser(ctx.get(serializerCtx)));
  const currentDoc = () => editor.action((ctx) => ctx.get(editorViewCtx).state.doc);
  /** The loaded text's blocks; null while a load is under way or where they could not be placed. */
  let kept: KeptText | null = null;
  /** A place asked for before a long load had the blocks it names. */
  let pendingPlace: TextPlace | null = null;
  /** The block at the top of the view, as noted before the editor's pane is hidden. */
  const topBlock = { index: 0 };
  let notePlace = () => {};
  editor.action((ctx) => {
    const view = ctx.get(editorViewCtx);
    // Reading where the view stands costs a layout: it is read once, before the editor is left.
    notePlace = () => {
      topBlock.index = firstBlockInView(view);
    };
  });
  const keep = (text: string, doc: Node, spans: readonly Span[]) => {
    kept = editor.action((ctx) => KeptText.of(text, doc, spans, ctx.get(serializerCtx), (piece) => ctx.get(parserCtx)(piece)));
  };
  /** Blocks `top` to the top of the view and the caret into block `caret`, of the editor's document. */
  const revealIn = (doc: Node, blocks: { top: number; caret: number }) =>
    editor.action((ctx) => {
      const view = ctx.get(editorViewCtx);
      const starts = topLevelStarts(doc);
      if (starts.length === 0 || view.state.doc !== doc) return;
      const caretAt = starts[Math.min(blocks.caret, starts.length - 1)];
      try {
        view.dispatch(view.state.tr.setSelection(Selection.near(view.state.doc.resolve(caretAt + 1))));
      } catch {
        // A block the caret cannot stand in: the selection stays at the start.
      }
      bringToTop(view, starts[Math.min(blocks.top, starts.length - 1)]);
    });

  // After a load, the headings inside blocks are found, the lists looked through and the blocks
  // written ahead, so neither the first keystroke nor the first change report goes through the
  // whole document at once. The first two are quick and come first.
  const warm = (doc: Node) => {
    const [headingType, lists] = editor.action((ctx) => [headingSchema.type(ctx), listTypes(ctx)] as const);
    ahead.start(() => {
      const until = performance.now() + WARM_SLICE_MS;
      const stop = () => performance.now() > until;
      // With the loaded text kept, untouched blocks are never written: nothing to write ahead.
      return warmHeadingIds(doc, headingType, stop) && checkListOrder(doc, lists, stop) && (kept !== null || serialiser.warm(doc, stop));
    });
  };

  const show = (doc: Node) =>
    editor.action((ctx) => {
      const view = ctx.get(editorViewCtx);
      const schema = ctx.get(schemaCtx);
      // A new state: the undo history starts empty and the load is never reported as a change.
      view.updateState(EditorState.create(ctx.get(editorStateOptionsCtx)({ schema, doc, plugins: ctx.get(prosePluginsCtx) })));
      report.settled(view.state.doc);
      warm(view.state.doc);
    });

  // Every load counts, so the steps of a long load stop once another has begun.
  let loads = 0;
  const load = (text: string) => {
    loads++;
    refusing = false;
    underway = null;
    pendingPlace = null;
    topBlock.index = 0;
    const read = editor.action((ctx) => readDocument(ctx, text));
    keep(text, read.doc, read.spans);
    show(read.doc);
  };

  /** Appends blocks of a long load after all the editor holds, edits made meanwhile included. */
  const append = (state: Underway, blocks: readonly Node[]) => {
    if (blocks.length === 0) return;
    const view = editor.action((ctx) => ctx.get(editorViewCtx));
    const { tr } = view.state;
    // Part of the load: neither an edit to undo, nor a change to report, nor blocks to draw.
    withoutKeepingScroll(view, () => view.dispatch(asLoadStep(tr.insert(tr.doc.content.size, blocks))));
    state.loaded = state.loaded.copy(state.loaded.content.append(Fragment.fromArray(blocks)));
  };

  /**
   * The load's end: the report and the work ahead start from the document as loaded; edits made
   * meanwhile are reported once the logic has seen the end, and their heading ids set again, as
   * the later blocks counted theirs on from the loaded ones.
   */
  const ended = (state: Underway, text: string): Node => {
    if (underway === state) underway = null;
    keep(text, state.loaded, state.spans);
    const place = pendingPlace;
    pendingPlace = null;
    if (place && kept) {
      const blocks = kept.blockIndexes(place);
      queueMicrotask(() => revealIn(currentDoc(), blocks));
    }
    const edited = !state.loaded.eq(currentDoc());
    if (edited)
      editor.action((ctx) => {
        const view = ctx.get(editorViewCtx);
        view.dispatch(headingIdTransaction(view.state, headingSchema.type(ctx), ctx.get(headingIdGenerator.key)));
      });
    report.settled(state.loaded);
    warm(currentDoc());
    if (edited) queueMicrotask(() => ahead.reportChange());
    return state.loaded;
  };

  const loadInSteps = (text: string): Promise<Node | null> =>
    new Promise((resolve, reject) => {
      const mine = ++loads;
      refusing = false;
      underway = null;
      kept = null;
      const cut = firstBlocksCut(text);
      const firstTree = cut !== -1 ? parsePiece(pieceBefore(text, cut)) : null;
      const ids = editor.action(headingIdCounter);
      // The rest of the text from a place it may be cut, parsed on the page.
      const parseRest = (from: number) => parsePiece({ text: text.slice(from), offsetBefore: from })!;
      const firstRead = firstTree && editor.action((ctx) => readTree(ctx, firstTree, text, ids));
      const first = firstRead?.doc ?? null;
      if (first) show(first);
      const pieces = parseInThread(text, first ? cut : 0, first ? REST_PIECES : 2);
      if (!first || !pieces) {
        // No first blocks to show before the rest (or no threads): the whole is shown at once,
        // and no edit is taken meanwhile of the empty document the editor holds.
        refusing = true;
        void Promise.all(pieces?.map((piece) => piece.tree) ?? []).then((trees) => {
          if (mine !== loads) return resolve(null);
          refusing = false;
          const tree = pieces && !trees.includes(null) ? joinTrees(trees as Root[]) : null;
          const read = editor.action((ctx) => (tree ? readTree(ctx, tree, text) : readDocument(ctx, text)));
          keep(text, read.doc, read.spans);
          show(read.doc);
          resolve(currentDoc());
        }).catch(reject);
        return;
      }
      const state: Underway = {
        loaded: first,
        spans: [...firstRead!.spans],
        pending: [],
        restFrom: pieces[0].from,
        complete: () => {
          try {
            let blocks = state.pending;
            if (state.restFrom !== null) {
              const rest = parseRest(state.restFrom);
              const later = editor.action((ctx) => new LaterBlocks(ctx, text, ids));
              later.add(rest.children);
              blocks = [...blocks, ...later.blocks()];
              state.spans.push(...later.spans());
            }
            append(state, blocks);
          } catch (error) {
            if (underway === state) underway = null;
            reject(error);
            return null;
          }
          const loaded = ended(state, text);
          resolve(loaded);
          return loaded;
        },
      };
      underway = state;
      // Done when the load ended at once or another began.
      const superseded = () => underway !== state;
      void (async () => {
        for (const [index, piece] of pieces.entries()) {
          // A piece that could not be used: the page parses the rest itself, from the piece's start.
          const parsed = await piece.tree;
          if (superseded()) return;
          const tree = parsed ?? parseRest(piece.from);
          // Each piece's blocks are built, then appended, in steps short enough to keep the page answering.
          const later = editor.action((ctx) => new LaterBlocks(ctx, text, ids));
          for (let i = 0; i < tree.children.length; ) {
            const until = performance.now() + STEP_MS;
            for (; i < tree.children.length && performance.now() < until; i += ADDED_BLOCKS) later.add(tree.children.slice(i, i + ADDED_BLOCKS));
            await nextTask();
            if (superseded()) return;
          }
          state.pending = later.blocks();
          state.spans.push(...later.spans());
          state.restFrom = parsed ? (pieces[index + 1]?.from ?? null) : null;
          while (state.pending.length > 0) {
            append(state, state.pending.slice(0, APPENDED_BLOCKS));
            state.pending = state.pending.slice(APPENDED_BLOCKS);
            await nextTask();
            if (superseded()) return;
          }
          if (!parsed) break;
        }
        resolve(ended(state, text));
      })().then(
        () => resolve(null),
        (error) => {
          if (underway === state) underway = null;
          reject(error);
        },
      );
    });

  return {
    load,
    loadInSteps,
    completeEditedLoad: () => (underway && !underway.loaded.eq(currentDoc()) ? underway.complete() : null),
    revision: currentDoc,
    markdown: (revision) => {
      const write = (doc: Node) => kept?.markdown(doc) ?? serialiser.markdown(doc);
      if (revision !== undefined) return write(revision as Node);
      const doc = currentDoc();
      const text = write(doc);
      report.settled(doc);
      return text;
    },
    focus: () => editor.action((ctx) => ctx.get(editorViewCtx).focus()),
    command: (name) => editor.action((ctx) => runRichTextCommand(ctx, name)),
    revealHeading: (ordinal) =>
      editor.action((ctx) => {
        const view = ctx.get(editorViewCtx);
        let found = -1;
        let seen = 0;
        view.state.doc.descendants((node, pos) => {
          if (found !== -1) return false;
          if (node.type.name === 'heading' && seen++ === ordinal) found = pos;
          return node.isBlock && !node.isTextblock;
        });
        if (found === -1) return;
        view.dispatch(view.state.tr.setSelection(TextSelection.create(view.state.doc, found + 1)));
        view.focus();
        bringToTop(view, found);
      }),
    revealPlace: (place) => {
      const state = underway as Underway | null;
      if (kept) revealIn(currentDoc(), kept.blockIndexes(place));
      else if (state) {
        // Before the whole is in: at once when the place is in what is shown, else at the load's end.
        const top = blockOfOffset(state.spans, place.top);
        if (top < state.loaded.childCount - 1) revealIn(currentDoc(), { top, caret: Math.min(blockOfOffset(state.spans, place.caret), state.loaded.childCount - 1) });
        else pendingPlace = place;
      }
    },
    notePlace: () => notePlace(),
    placeInText: () => {
      const doc = currentDoc();
      const written = kept?.written(doc);
      if (!written) return null;
      return editor.action((ctx) => {
        const view = ctx.get(editorViewCtx);
        const starts = topLevelStarts(doc);
        const caretIndex = Math.max(0, blockIndex(doc, view.state.selection.from));
        // The pane is hidden by the time the editor is left: the top as last seen.
        const topIndex = Math.min(topBlock.index, Math.max(0, starts.length - 1));
        const at = (index: number) => written.starts[Math.min(index, written.starts.length - 1)] ?? 0;
        return { caret: at(caretIndex), top: at(topIndex) };
      });
    },
    setEditable: (value) => {
      // Updating the view goes through all of a long document's blocks: only for a change.
      if (value === editable) return;
      editable = value;
      // Props are read again on every update; an empty one refreshes contenteditable.
      editor.action((ctx) => ctx.get(editorViewCtx).setProps({}));
    },
  };
}
