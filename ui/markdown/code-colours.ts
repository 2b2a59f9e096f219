// Code in colour by its language, one highlighter for every surface: the preview and the exports
// take it as HTML, the rich-text editor and the source pane as ranges of classes over the code.
// The classes are highlight.js's ("hljs-keyword"); each theme gives them their colours.
import type { Element, Root, RootContent } from 'hast';
import { common, createLowlight } from 'lowlight';

const lowlight = createLowlight(common);

/** A stretch of the code and the classes it is drawn with. */
export interface ColouredRange {
  from: number;
  to: number;
  classes: string;
}

/** Code longer than this is left in one colour: highlighting it would hold the page. */
const MAX_CODE_CHARS = 200_000;

/** The language a fence's info string names, as the highlighter knows it; null for none or an unknown one. */
export function codeLanguage(info: string): string | null {
  const name = info.trim().split(/\s+/)[0]?.toLowerCase() ?? '';
  return name !== '' && lowlight.registered(name) ? name : null;
}

const memo = new Map<string, ColouredRange[]>();
const MEMO_SIZE = 256;

/** The coloured stretches of `code` in `language`; empty for a language the highlighter does not know. */
export function colouredRanges(code: string, info: string): readonly ColouredRange[] {
  const language = codeLanguage(info);
  if (language === null || code.length > MAX_CODE_CHARS) return [];
  const key = `${language}\n${code}`;
  const known = memo.get(key);
  if (known) return known;
  let tree: Root;
  try {
    tree = lowlight.highlight(language, code);
  } catch {
    return [];
  }
  const ranges: ColouredRange[] = [];
  let at = 0;
  const walk = (nodes: RootContent[], classes: string[]) => {
    for (const node of nodes) {
      if (node.type === 'text') {
        if (classes.length > 0 && node.value.length > 0) ranges.push({ from: at, to: at + node.value.length, classes: classes.join(' ') });
        at += node.value.length;
      } else if (node.type === 'element') {
        const own = ((node as Element).properties.className as string[] | undefined) ?? [];
        walk(node.children, [...classes, ...own]);
      }
    }
  };
  walk(tree.children, []);
  if (memo.size >= MEMO_SIZE) memo.delete(memo.keys().next().value!);
  memo.set(key, ranges);
  return ranges;
}

const escapeHtml = (text: string) => text.replace(/&/g, '&amp;').replace(/</g, '&lt;').replace(/>/g, '&gt;').replace(/"/g, '&quot;');

/** The code as HTML with its coloured stretches in spans; null for a language the highlighter does not know. */
export function colouredHtml(code: string, info: string): string | null {
  if (codeLanguage(info) === null) return null;
  const ranges = colouredRanges(code, info);
  let html = '';
  let at = 0;
  for (const { from, to, classes } of ranges) {
    html += escapeHtml(code.slice(at, from)) + `<span class="${escapeHtml(classes)}">${escapeHtml(code.slice(from, to))}</span>`;
    at = to;
  }
  return html + escapeHtml(code.slice(at));
}
