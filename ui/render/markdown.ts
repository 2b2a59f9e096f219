// The Markdown renderer of the preview: one markdown-it instance with formulas, built once.
import MarkdownIt, { type Env, type MarkdownIt as Markdown, type Token } from 'markdown-it';
import katex from 'katex';
import markdownItKatex from '@traptitech/markdown-it-katex';
import { localImagePath } from './local-images';

type RenderRule = NonNullable<Markdown['renderer']['rules']['image']>;

/** Turns a local path into the address under which the host serves it. */
export type LocalAddress = (path: string) => string;

interface RenderEnv extends Env {
  localAddress?: LocalAddress;
}

/** A text parsed into its top-level blocks, each of which renders on its own. */
export interface ParsedBlocks {
  /** The line of the text where each block begins, in order. */
  starts: readonly number[];
  /** Whether the text defines a link reference, which links anywhere in a document may use. */
  hasReferences: boolean;
  /** Block `index` as HTML; the blocks' HTML in order is the HTML of the whole text. */
  html(index: number): string;
}

/** Link reference definitions by normalised label, as the parser keeps them. */
export type References = NonNullable<Env['references']>;

/** The top-level block structure of a text without its inline content, which is much cheaper. */
export interface BlockOutline {
  /** The line of the text where each block begins, in order. */
  starts: readonly number[];
  /** The link references the text defines; null when it defines none. */
  references: References | null;
}

export interface MarkdownRenderer {
  render(text: string, localAddress?: LocalAddress): string;
  /**
   * With `references`, the text is read as part of a document that defines exactly those link
   * references: links use them, and definitions in the text add nothing.
   */
  parseBlocks(text: string, localAddress?: LocalAddress, references?: References | null): ParsedBlocks;
  outlineBlocks(text: string): BlockOutline;
}

// Chinese inside a formula is ordinary here, so KaTeX must not warn about it.
const katexSettings = { strict: 'ignore', throwOnError: true } as const;

function typesetNow(md: Markdown, tex: string, displayMode: boolean): string {
  try {
    return katex.renderToString(tex, { ...katexSettings, displayMode });
  } catch {
    // A formula KaTeX cannot typeset stays readable as its own source, never as markup.
    return md.utils.escapeHtml(tex);
  }
}

const TYPESET_KEEP = 2000;

/**
 * Typesets with a memory of recent formulas: typing in a paragraph renders it again on every
 * keystroke, and its formulas, unchanged, would otherwise be typeset again each time.
 */
function memoisedTypeset(md: Markdown): (tex: string, displayMode: boolean) => string {
  const kept = new Map<string, string>();
  return (tex, displayMode) => {
    const key = (displayMode ? 'display:' : 'inline:') + tex;
    const known = kept.get(key);
    if (known !== undefined) return known;
    const html = typesetNow(md, tex, displayMode);
    // The oldest entry goes first: a Map iterates in insertion order.
    if (kept.size >= TYPESET_KEEP) kept.delete(kept.keys().next().value!);
    kept.set(key, html);
    return html;
  };
}

export function createMarkdownRenderer(): MarkdownRenderer {
  const md = new MarkdownIt('default', { html: false, linkify: true, breaks: true });
  md.use(markdownItKatex, { katex, ...katexSettings });

  // The plugin decides where formulas are; their output is ours, so that a failed formula
  // shows as plain text instead of the plugin's coloured error span.
  const typeset = memoisedTypeset(md);
  md.renderer.rules.math_inline = (tokens, idx) => typeset(tokens[idx].content, false);
  md.renderer.rules.math_block = (tokens, idx) =>
    `<p class="katex-block">${typeset(tokens[idx].content, true)}</p>\n`;

  const renderImage: RenderRule = md.renderer.rules.image!;
  md.renderer.rules.image = (tokens, idx, opts, env, self) => {
    const token = tokens[idx];
    const { localAddress } = (env ?? {}) as RenderEnv;
    const path = localImagePath(String(token.attrGet('src') ?? ''));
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
    render(text, localAddress) {
      const env: RenderEnv = { localAddress };
      return md.render(text, env);
    },
    parseBlocks(text, localAddress, references) {
      const env: RenderEnv = { localAddress };
      if (references !== undefined) env.references = fixedReferences(references ?? {});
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
      };
    },
    outlineBlocks(text) {
      const env: RenderEnv = {};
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
      const references = env.references !== undefined && Object.keys(env.references).length > 0 ? env.references : null;
      return { starts, references };
    },
  };
}

/** The references of a whole document, which a parse of part of it must neither add to nor change. */
function fixedReferences(references: References): References {
  return new Proxy(references, { set: () => true, defineProperty: () => true, deleteProperty: () => true });
}
