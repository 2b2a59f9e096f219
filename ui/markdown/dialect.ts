// The one Markdown every surface reads: the preview and the exports through markdown-it, the
// rich-text editor through remark. Both read GFM tables, strikethrough (two tildes only: one
// tilde is plain text, as the preview has it), task lists, footnotes and extended autolinks,
// emphasis beside Chinese punctuation ("**重要：**注意" is bold), and formulas by the rule that
// dollar-math.ts writes down.
import type { MarkdownIt } from 'markdown-it';
import markdownItCjkFriendly from 'markdown-it-cjk-friendly';
import markdownItTaskLists from 'markdown-it-task-lists';
import remarkCjkFriendly from 'remark-cjk-friendly/parseOnly';
import type { Pluggable } from 'unified';
import { remarkDisplayParagraphs, remarkSingleDollarMath, useDollarRules } from './dollar-math';

/** remark-gfm's options. */
export const gfmOptions = { singleTilde: false } as const;


/**
 * What the editor's parser reads beyond GFM and remark-math, in this order after them: the
 * single "$" formulas, then CJK-friendly emphasis.
 */
export const remarkSyntaxAfterMath: readonly Pluggable[] = [remarkSingleDollarMath, remarkCjkFriendly];

/** The editor's tree transforms of our own: a paragraph that is one "$$" formula is a display formula. */
export const remarkTransforms: readonly Pluggable[] = [remarkDisplayParagraphs];

/**
 * Everything of the dialect markdown-it does not read by itself, after its formula plugin. Task
 * boxes are drawn, not ticked.
 */
export function useMarkdownItDialect(md: MarkdownIt): void {
  useDollarRules(md);
  linkWwwAddresses(md);
  md.inline.ruler.before('strikethrough', 'tilde_runs', plainTildeRuns);
  md.use(markdownItCjkFriendly);
  md.use(markdownItTaskLists, { enabled: false });
}

/**
 * Addresses that start with "www." are links, as GFM has them; other bare domains ("example.com")
 * stay text, as there.
 */
function linkWwwAddresses(md: MarkdownIt): void {
  const linkify = md.linkify;
  linkify.set({ fuzzyLink: true });
  const match = linkify.match.bind(linkify);
  const test = linkify.test.bind(linkify);
  const wanted = (found: ReturnType<typeof match>) => (found ?? []).filter((link) => link.schema !== '' || /^www\./i.test(link.raw));
  linkify.match = (text) => wanted(match(text));
  linkify.test = (text) => test(text) && wanted(match(text)).length > 0;
}

/** Three tildes or more are text, never strikethrough, as GFM reads them. */
const plainTildeRuns: Parameters<MarkdownIt['inline']['ruler']['before']>[2] = (state, silent) => {
  const { src, pos, posMax } = state;
  if (src.charCodeAt(pos) !== 0x7e) return false;
  let end = pos;
  while (end < posMax && src.charCodeAt(end) === 0x7e) end++;
  if (end - pos < 3) return false;
  if (!silent) state.pending += src.slice(pos, end);
  state.pos = end;
  return true;
};
