// The rich-text editor's Markdown syntax tree, made apart from the editor: a long text is cut
// where its pieces parse independently, so its start can be shown at once and the rest parsed
// in pieces on another thread.
import type { Root } from 'mdast';
import remarkGfm from 'remark-gfm';
import remarkMath from 'remark-math';
import remarkParse from 'remark-parse';
import { unified } from 'unified';
import { cutAfter } from './cuts';
import { gfmOptions, remarkSyntaxAfterMath } from './dialect';

/** The same syntax, in the same order, as the editor's own processor reads. */
const processor = unified().use(remarkParse).use(remarkGfm, gfmOptions).use(remarkMath).use([...remarkSyntaxAfterMath]);

export const parseMarkdownTree = (text: string): Root => processor.parse(text);

export const BYTE_ORDER_MARK = '\uFEFF';

/** What one thread parses: a piece of the text and where it stands in the whole. */
export interface TreePiece {
  text: string;
  /** Characters of the whole text before the piece. */
  offsetBefore: number;
  /**
   * The piece ends with the heading the next piece starts with, on this line of the piece: that
   * the parser reads it there as a heading of the top level proves every block before it closed.
   */
  headingLine?: number;
}

/** The line breaks in the text between `from` and `end`. */
function linesBetween(text: string, from: number, end: number): number {
  let lines = 0;
  for (let at = text.indexOf('\n', from); at !== -1 && at < end; at = text.indexOf('\n', at + 1)) lines++;
  return lines;
}

/**
 * The text from `from` to the cut, ending with the cut's heading line (`from` is 0 or a cut).
 * The heading line is parsed twice: once to prove the cut, once as the next piece's first block.
 */
export function pieceBefore(text: string, cut: number, from = 0): TreePiece {
  const lineEnd = text.indexOf('\n', cut);
  return {
    text: text.slice(from, lineEnd === -1 ? text.length : lineEnd + 1),
    offsetBefore: from,
    headingLine: linesBetween(text, from, cut) + 1,
  };
}

/**
 * The text from `from` (0 or a cut) in up to `count` pieces of about equal length, cut at the
 * next place after each share; fewer where the text offers no place.
 */
export function treePieces(text: string, from = 0, count = 2): TreePiece[] {
  const cuts = [from];
  for (let k = 1; k < count; k++) {
    const cut = cutAfter(text, Math.max(from + Math.floor((k * (text.length - from)) / count), cuts[cuts.length - 1] + 1));
    if (cut === -1) break;
    cuts.push(cut);
  }
  return cuts.map((start, i) => (i + 1 < cuts.length ? pieceBefore(text, cuts[i + 1], start) : { text: text.slice(start), offsetBefore: start }));
}

interface Placed {
  type: string;
  position?: { start: { offset?: number }; end: { offset?: number } };
  children?: Placed[];
}

/**
 * Kinds whose place in the text the editor reads: it takes the marker of emphasis ("*" or "_")
 * from there, and whether a formula is written with "$$". The top-level blocks keep theirs too,
 * for the text each was parsed from.
 */
const PLACED = new Set(['emphasis', 'strong', 'inlineMath']);

/**
 * Keeps the places the editor reads, moved to where they are in the whole text, and drops the
 * rest: copying a megabyte's tree between threads took four times as long with them.
 */
function keepPlaces(node: Placed, offsetBefore: number, topLevel = false): void {
  if ((topLevel || PLACED.has(node.type)) && node.position) {
    const { start, end } = node.position;
    node.position = { start: { offset: (start.offset ?? 0) + offsetBefore }, end: { offset: (end.offset ?? 0) + offsetBefore } };
  } else {
    delete node.position;
  }
  if (node.children) for (const child of node.children) keepPlaces(child, offsetBefore, node.type === 'root');
}

/**
 * A piece's tree with the places the editor reads, as they are in the whole text; null when the
 * piece does not end with the heading the cut was made at (the text before it left a block open).
 */
export function parsePiece(piece: TreePiece): Root | null {
  // The parser skips a byte order mark and counts its places from after it.
  const mark = piece.text.startsWith(BYTE_ORDER_MARK) ? 1 : 0;
  const tree = parseMarkdownTree(mark ? piece.text.slice(1) : piece.text);
  if (piece.headingLine !== undefined) {
    const last = tree.children.at(-1);
    if (last?.type !== 'heading' || last.position?.start.line !== piece.headingLine || last.position.start.column !== 1) return null;
    tree.children.pop();
  }
  keepPlaces(tree as unknown as Placed, piece.offsetBefore + mark);
  return tree;
}

/** The tree of the text its pieces make up. */
export const joinTrees = (trees: Root[]): Root => ({ type: 'root', children: trees.flatMap((tree) => tree.children) });
