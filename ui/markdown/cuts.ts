// Where a long Markdown text may be cut into pieces that parse independently: kept apart from
// the parser, so the logic that decides how to load a text can ask without loading it.

/** A line of a heading after a blank line: where a text may be cut. */
const CUT = /\n[ \t]*\n#{1,6}(?=[ \t\n]|$)/g;

/**
 * A definition anywhere could be used on either side of a cut, so a text that may hold one ("]:")
 * is never cut; nor is one with carriage returns, whose lines the pieces would count differently.
 */
const mayCut = (text: string) => !text.includes(']:') && !text.includes('\r');

/** The next place from `from` on where the text may be cut, or -1. */
export function cutAfter(text: string, from: number): number {
  if (!mayCut(text)) return -1;
  CUT.lastIndex = Math.max(0, from - 2);
  const found = CUT.exec(text);
  return found ? found.index + found[0].lastIndexOf('\n') + 1 : -1;
}

/** How much text a long load shows at once, before the rest: a few screens. */
export const FIRST_BLOCKS_CHARS = 16_000;

/**
 * Where a long text's first blocks end, shown before the rest is parsed; -1 when the text offers
 * no cut early enough for that to pay.
 */
export function firstBlocksCut(text: string): number {
  const cut = cutAfter(text, FIRST_BLOCKS_CHARS);
  return cut < text.length / 3 ? cut : -1;
}
