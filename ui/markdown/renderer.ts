// The Markdown renderer of the preview: one markdown-it instance with formulas, built once.
import MarkdownIt, { type Env, type MarkdownIt as Markdown, type StateBlock, type Token } from 'markdown-it';
import katex from 'katex';
import markdownItKatex from '@traptitech/markdown-it-katex';
import markdownItFootnote from 'markdown-it-footnote';
import { FormulaMemo } from './formula-memo';
import { needFormulaStyles } from './formula-styles';
import { localImagePath } from './local-images';
import { useMarkdownItDialect } from './dialect';
import { colouredHtml } from './code-colours';
import { relativePicturePath } from '../paths';

type RenderRule = NonNullable<Markdown['renderer']['rules']['image']>;

/** Turns a local path into the address under which the host serves it. */
export type LocalAddress = (path: string) => string;

interface RenderEnv extends Env {
  localAddress?: LocalAddress;
  /** The document's folder, which relative picture addresses are taken from; none when untitled. */
  folder?: string | null;
  /** Where the parser records every link reference definition it reads, when given. */
  definitions?: Definition[];
}

/** A text parsed into its top-level blocks, each of which renders on its own. */
export interface ParsedBlocks {
  /** The line of the text where each block begins, in order. */
  starts: readonly number[];
  /** Whether the text defines a link reference, which links anywhere in a document may use. */
  hasReferences: boolean;
  /** Block `index` as HTML; the blocks' HTML in order is the HTML of the whole text. */
  html(index: number): string;
  /**
   * Block `index` cut into pieces of about `size` characters of source, when it is a paragraph
   * or a code block; null for any other block.
   */
  pieces(index: number, size: number): BlockPieces | null;
}

/**
 * A block's HTML as an opening, pieces and a closing whose concatenation is exactly the block's
 * HTML; each piece holds whole elements and whole characters, so it can be drawn on its own inside
 * the opening's innermost element.
 */
export interface BlockPieces {
  /** The opening tags, down to the element that holds the pieces. */
  open: string;
  close: string;
  /** What each piece's height is estimated from. */
  weights: readonly number[];
  html(index: number): string;
}

/** Link reference definitions by normalised label, as the parser keeps them. */
export type References = NonNullable<Env['references']>;

/** A link reference definition: at the top level a block of its own, or inside a quote or a list. */
export interface Definition {
  /** The line of the text where it begins. */
  line: number;
  topLevel: boolean;
  label: string;
  reference: References[string];
}

/** The top-level block structure of a text without its inline content, which is much cheaper. */
export interface BlockOutline {
  /** The line of the text where each block begins, in order. */
  starts: readonly number[];
  /** The text's link reference definitions, in order, repeated labels included. */
  definitions: readonly Definition[];
}

export interface MarkdownRenderer {
  /** `folder`: see parseBlocks. */
  render(text: string, localAddress?: LocalAddress, folder?: string | null): string;
  /**
   * With `references`, the text is read as part of a document that defines exactly those link
   * references: links use them, and definitions in the text add nothing. With `folder`, relative
   * picture addresses name files from there and are shown through `localAddress` too.
   */
  parseBlocks(text: string, localAddress?: LocalAddress, references?: References | null, folder?: string | null): ParsedBlocks;
  outlineBlocks(text: string): BlockOutline;
}

// Chinese inside a formula is ordinary here, so KaTeX must not warn about it.
const katexSettings = { strict: 'ignore', throwOnError: true } as const;

function typesetNow(md: Markdown, tex: string, displayMode: boolean): string {
  needFormulaStyles();
  try {
    return katex.renderToString(tex, { ...katexSettings, displayMode });
  } catch {
    // A formula KaTeX cannot typeset stays readable as its own source, never as markup.
    return md.utils.escapeHtml(tex);
  }
}

/**
 * Past the parser's nesting limit the block parser drops the rest of the container, and with a
 * list item everything after it too. Instead, what lies that deep is kept as one paragraph of its
 * own text, and the container ends where it would have ended.
 */
function keepTooDeepAsText(md: Markdown): void {
  const tokenize = md.block.tokenize.bind(md.block);
  md.block.tokenize = (state, startLine, endLine) => {
    if (state.level < md.options.maxNesting) tokenize(state, startLine, endLine);
    else paragraphOfTheRest(state, startLine, endLine);
  };
}

/** The lines up to where the container's own parse would stop, as one paragraph. */
function paragraphOfTheRest(state: StateBlock, startLine: number, endLine: number): void {
  let first = -1;
  let last = -1;
  let line = startLine;
  let hasEmptyLines = false;
  while (line < endLine) {
    state.line = line = state.skipEmptyLines(line);
    // The container ends where a line is indented less than its content.
    if (line >= endLine || state.sCount[line] < state.blkIndent) break;
    if (first === -1) first = line;
    else if (line > last + 1) hasEmptyLines = true;
    last = line;
    state.line = ++line;
  }
  if (first === -1) return;
  state.tight = !hasEmptyLines;
  const map: [number, number] = [first, last + 1];
  state.push('paragraph_open', 'p', 1).map = map;
  const inline = state.push('inline', '', 0);
  inline.content = state.getLines(first, last + 1, state.blkIndent, false).trim();
  inline.map = map;
  inline.children = [];
  state.push('paragraph_close', 'p', -1);
}

/** Code longer than this stays one colour in the preview: it may be drawn in pieces of its text. */
export const COLOURED_CODE_CHARS = 12_000;

/** Tables with more columns than this are read as the text they are written as. */
export const TABLE_COLUMN_LIMIT = 100;

type BlockRule = (state: StateBlock, startLine: number, endLine: number, silent: boolean) => boolean;

/** markdown-it's own block rule of that name, to be wrapped. */
function blockRule(md: Markdown, name: string): BlockRule {
  const rules = (md.block.ruler as unknown as { __rules__: { name: string; fn: BlockRule }[] }).__rules__;
  return rules.find((rule) => rule.name === name)!.fn;
}

/**
 * The engine lays out a table of a thousand columns for tens of seconds, on every keystroke in
 * it: one that wide stays a paragraph of its own lines, which costs no more than its text.
 */
function limitTableWidth(md: Markdown): void {
  const table = blockRule(md, 'table');
  md.block.ruler.at(
    'table',
    (state, startLine, endLine, silent) => {
      // The delimiter row, the table's second line, fixes how many columns it has.
      const line = startLine + 1;
      if (line < endLine && pipesIn(state.src, state.bMarks[line] + state.tShift[line], state.eMarks[line]) > TABLE_COLUMN_LIMIT + 1) {
        return false;
      }
      return table(state, startLine, endLine, silent);
    },
    { alt: ['paragraph', 'reference'] },
  );
}

function pipesIn(src: string, from: number, to: number): number {
  let count = 0;
  for (let i = from; i < to; i++) if (src.charCodeAt(i) === 0x7c) count++;
  return count;
}

const DEFINITION = 'link_definition';

/**
 * A link reference definition at the top level leaves a token of its own, which renders as
 * nothing: each definition is then a block of the outline (a run of thousands is not one block
 * of a megabyte). Every definition read, at any depth, is recorded where the caller asks.
 */
function markDefinitions(md: Markdown): void {
  const reference = blockRule(md, 'reference');
  md.block.ruler.at(
    'reference',
    (state, startLine, endLine, silent) => {
      if (silent) return reference(state, startLine, endLine, silent);
      // The rule records only the first definition of a label: give it a record of its own.
      const env = state.env as RenderEnv;
      const all = env.references;
      const own: References = {};
      env.references = own;
      let found = false;
      try {
        found = reference(state, startLine, endLine, silent);
      } finally {
        env.references = all;
      }
      const [label] = Object.keys(own);
      if (!found || label === undefined) return found;
      env.references ??= {};
      // The first definition of a label wins (a document's fixed references take none).
      if (!(label in env.references)) env.references[label] = own[label];
      const topLevel = state.level === 0;
      env.definitions?.push({ line: startLine, topLevel, label, reference: own[label] });
      if (topLevel) state.push(DEFINITION, '', 0).map = [startLine, state.line];
      return true;
    },
    { alt: [] },
  );
  md.renderer.rules[DEFINITION] = () => '';
}

/** Footnote labels stand among the link references under this prefix, which no link label normalises to. */
const FOOTNOTE = '^';

/**
 * Footnotes as the rich-text editor shows them: a reference is its label raised, linked to the
 * definition, and a definition stays where it is written, its label before its text. So each
 * block renders on its own (nothing is gathered at the end), and a definition is recorded with
 * the link references, which every block's parse is then given.
 */
function useFootnotes(md: Markdown): void {
  md.use(markdownItFootnote);
  md.core.ruler.disable('footnote_tail');
  md.inline.ruler.disable('footnote_inline');
  const definition = blockRule(md, 'footnote_def');
  md.block.ruler.at(
    'footnote_def',
    (state, startLine, endLine, silent) => {
      const first = state.tokens.length;
      if (!definition(state, startLine, endLine, silent)) return false;
      if (silent) return true;
      const open = state.tokens[first];
      const label = String(open.meta?.label ?? '');
      open.map = [startLine, state.line];
      (state.env as RenderEnv).definitions?.push({ line: startLine, topLevel: false, label: FOOTNOTE + label, reference: { href: '', title: '' } });
      return true;
    },
    { alt: ['paragraph', 'reference'] },
  );
  const escape = md.utils.escapeHtml;
  const anchor = (label: string) => `fn-${encodeURIComponent(label)}`;
  md.renderer.rules.footnote_ref = (tokens, idx) => {
    const label = String(tokens[idx].meta?.label ?? '');
    return `<sup class="footnote-ref" data-label="${escape(label)}"><a href="#${anchor(label)}">${escape(label)}</a></sup>`;
  };
  md.renderer.rules.footnote_reference_open = (tokens, idx) => {
    const label = String(tokens[idx].meta?.label ?? '');
    return `<dl class="footnote-definition" id="${anchor(label)}" data-label="${escape(label)}"><dt>${escape(label)}</dt><dd>`;
  };
  md.renderer.rules.footnote_reference_close = () => '</dd></dl>\n';
}

/** The footnote labels among fixed references, as the footnote rules look them up. */
function footnoteRefs(references: References): Record<string, number> {
  return new Proxy({}, {
    get: (_, key) => (typeof key === 'string' && key.startsWith(':') && Object.hasOwn(references, FOOTNOTE + key.slice(1)) ? -1 : undefined),
    has: (_, key) => typeof key === 'string' && key.startsWith(':') && Object.hasOwn(references, FOOTNOTE + key.slice(1)),
  });
}

export function createMarkdownRenderer(): MarkdownRenderer {
  // Fenced code in a language the highlighter knows is coloured, other code escaped as it is; and so
  // is code long enough to be drawn in pieces, whose HTML pieces must join into the block's own.
  const highlight = (code: string, info: string) => (code.length <= COLOURED_CODE_CHARS ? (colouredHtml(code, info) ?? '') : '');
  const md = new MarkdownIt('default', { html: false, linkify: true, breaks: true, highlight });
  keepTooDeepAsText(md);
  markDefinitions(md);
  limitTableWidth(md);
  useFootnotes(md);
  md.use(markdownItKatex, { katex, ...katexSettings });
  useMarkdownItDialect(md);

  // The plugin decides where formulas are; their output is ours, so that a failed formula
  // shows as plain text instead of the plugin's coloured error span.
  const formulas = new FormulaMemo((tex, displayMode) => typesetNow(md, tex, displayMode));
  md.renderer.rules.math_inline = (tokens, idx) => formulas.get(tokens[idx].content, false);
  md.renderer.rules.math_block = (tokens, idx) =>
    `<p class="katex-block">${formulas.get(tokens[idx].content, true)}</p>\n`;
  // Each rendering of a block, or of a whole text, is one working set of formulas.
  const renderTokens = md.renderer.render.bind(md.renderer);
  md.renderer.render = (tokens, options, env) => {
    formulas.startBlock();
    return renderTokens(tokens, options, env);
  };

  const renderImage: RenderRule = md.renderer.rules.image!;
  md.renderer.rules.image = (tokens, idx, opts, env, self) => {
    const token = tokens[idx];
    const { localAddress, folder = null } = (env ?? {}) as RenderEnv;
    const src = String(token.attrGet('src') ?? '');
    const path = localImagePath(src) ?? relativePicturePath(src, folder);
    if (path !== null && localAddress) {
      try {
        token.attrSet('src', localAddress(path));
      } catch {
        // Without the host's file addresses the picture just stays unresolved; the rest renders.
      }
    }
    return renderImage(tokens, idx, opts, env, self);
  };

  return {
    render(text, localAddress, folder) {
      const env: RenderEnv = { localAddress, folder };
      return md.render(text, env);
    },
    parseBlocks(text, localAddress, references, folder) {
      const env: RenderEnv = { localAddress, folder };
      if (references !== undefined) {
        env.references = fixedReferences(references ?? {});
        (env as { footnotes?: unknown }).footnotes = { refs: footnoteRefs(references ?? {}) };
      }
      const tokens = md.parse(text, env);
      // A block runs from a top-level opening token, or a token that is a block by itself, to the
      // next one. Hidden tokens render as nothing and stay with the block before them; at the top
      // level no token looks past its own block when rendered, so each block's share of the
      // tokens renders to exactly its share of the whole HTML.
      const bounds: number[] = [];
      const starts: number[] = [];
      for (let i = 0; i < tokens.length; i++) {
        const token = tokens[i];
        if (token.level !== 0 || token.nesting === -1 || token.hidden) continue;
        if (token.map === null && bounds.length > 0) continue;
        bounds.push(i);
        starts.push(token.map?.[0] ?? 0);
      }
      bounds.push(tokens.length);
      return {
        starts,
        hasReferences: references === undefined && env.references !== undefined && Object.keys(env.references).length > 0,
        html: (index) => md.renderer.render(tokens.slice(bounds[index], bounds[index + 1]), md.options, env),
        pieces: (index, size) => blockPieces(md, tokens.slice(bounds[index], bounds[index + 1]), env, size),
      };
    },
    outlineBlocks(text) {
      const definitions: Definition[] = [];
      const env: RenderEnv = { definitions };
      const tokens: Token[] = [];
      // The core chain's first step makes line ends and NULs what the block parser expects.
      md.block.parse(text.replace(/\r\n?/g, '\n').replace(/\0/g, '\uFFFD'), md, env, tokens);
      const starts: number[] = [];
      for (const token of tokens) {
        // The same blocks as parseBlocks finds: inline content never starts one.
        if (token.level !== 0 || token.nesting === -1 || token.hidden) continue;
        if (token.map === null && starts.length > 0) continue;
        starts.push(token.map?.[0] ?? 0);
      }
      return { starts, definitions };
    },
  };
}

/** A line break costs about as much height as this many characters of a wrapped paragraph. */
export const LINE_WEIGHT = 30;
const CODE_CLOSE = '</code></pre>\n';

function blockPieces(md: Markdown, tokens: Token[], env: RenderEnv, size: number): BlockPieces | null {
  const first = tokens[0];
  if ((first.type === 'fence' || first.type === 'code_block') && tokens.slice(1).every((token) => token.hidden)) {
    return codePieces(md, tokens, env, size);
  }
  if (first.type === 'paragraph_open' && tokens[1]?.type === 'inline' && tokens[2]?.type === 'paragraph_close' && tokens.slice(3).every((token) => token.hidden)) {
    return paragraphPieces(md, tokens, env, size);
  }
  return null;
}

/** A code block: its text escaped, cut at line ends. */
function codePieces(md: Markdown, tokens: Token[], env: RenderEnv, size: number): BlockPieces | null {
  const token = tokens[0];
  const content = token.content;
  // The same token without its text gives the wrapping tags exactly as the rule writes them.
  const empty = Object.assign(Object.create(Object.getPrototypeOf(token)), token, { content: '' }) as Token;
  const wrapped = md.renderer.render([empty], md.options, env);
  if (!wrapped.endsWith(CODE_CLOSE)) return null;
  const cuts = [0];
  while (cuts.at(-1)! < content.length) {
    const from = cuts.at(-1)!;
    const end = content.indexOf('\n', from + size);
    cuts.push(end === -1 ? content.length : end + 1);
  }
  const weights: number[] = [];
  for (let i = 0; i + 1 < cuts.length; i++) weights.push(cuts[i + 1] - cuts[i] + LINE_WEIGHT * linesIn(content, cuts[i], cuts[i + 1]));
  return {
    open: wrapped.slice(0, wrapped.length - CODE_CLOSE.length),
    close: CODE_CLOSE,
    weights,
    html: (index) => md.utils.escapeHtml(content.slice(cuts[index], cuts[index + 1])),
  };
}

function linesIn(text: string, from: number, to: number): number {
  let count = 0;
  for (let at = text.indexOf('\n', from); at !== -1 && at < to; at = text.indexOf('\n', at + 1)) count++;
  return count;
}

/** One piece of a paragraph: inline tokens [from, to), or part [start, end) of one long text token. */
interface InlinePiece {
  from: number;
  to: number;
  start: number;
  end: number;
}

/**
 * A paragraph: its inline tokens cut where no element is open, and a text longer than a piece cut
 * between characters (never inside a surrogate pair).
 */
function paragraphPieces(md: Markdown, tokens: Token[], env: RenderEnv, size: number): BlockPieces {
  const children = tokens[1].children ?? [];
  const pieces: InlinePiece[] = [];
  const weights: number[] = [];
  let from = 0;
  let weight = 0;
  let depth = 0;
  const cut = (to: number) => {
    if (to > from) {
      pieces.push({ from, to, start: -1, end: -1 });
      weights.push(weight);
    }
    from = to;
    weight = 0;
  };
  for (let i = 0; i < children.length; i++) {
    const token = children[i];
    if (depth === 0 && token.type === 'text' && token.content.length > size) {
      cut(i);
      const text = token.content;
      for (let start = 0; start < text.length; ) {
        let end = Math.min(text.length, start + size);
        if (end < text.length && isLowSurrogate(text.charCodeAt(end))) end++;
        pieces.push({ from: i, to: i + 1, start, end });
        weights.push(end - start);
        start = end;
      }
      from = i + 1;
      continue;
    }
    depth += token.nesting;
    weight += token.type === 'softbreak' || token.type === 'hardbreak' ? LINE_WEIGHT : token.content.length + 1;
    if (depth === 0 && weight >= size) cut(i + 1);
  }
  cut(children.length);
  return {
    open: md.renderer.renderToken(tokens, 0, md.options),
    close: md.renderer.render(tokens.slice(2), md.options, env),
    weights,
    html: (index) => {
      const piece = pieces[index];
      if (piece.start !== -1) return md.utils.escapeHtml(children[piece.from].content.slice(piece.start, piece.end));
      return md.renderer.renderInline(children.slice(piece.from, piece.to), md.options, env);
    },
  };
}

function isLowSurrogate(code: number): boolean {
  return code >= 0xdc00 && code <= 0xdfff;
}

/** The references of a whole document, which a parse of part of it must neither add to nor change. */
function fixedReferences(references: References): References {
  // Footnote labels stand among them for the footnote rules only: no link may use one.
  const link = (key: string | symbol) => !(typeof key === 'string' && key.startsWith(FOOTNOTE));
  return new Proxy(references, {
    get: (target, key) => (link(key) ? Reflect.get(target, key) : undefined),
    has: (target, key) => link(key) && Reflect.has(target, key),
    set: () => true,
    defineProperty: () => true,
    deleteProperty: () => true,
  });
}
