// KaTeX's style sheet goes into the page with the first formula typeset, or once the first
// document has been drawn: a start-up without formulas does not wait for it.
import katexRules from 'katex/dist/katex.min.css?inline';

let added = false;

export function needFormulaStyles(): void {
  // The renderer also runs without a page (the end-to-end tests render expected HTML in Node).
  if (added || typeof document === 'undefined') return;
  added = true;
  const style = document.createElement('style');
  style.dataset.rules = 'formulas';
  style.textContent = katexRules;
  document.head.append(style);
}

// The faces a first formula makes the engine load: math italic, upright, and bold upright,
// though no element of a plain formula is bold (seen in the page's list of loaded fonts).
const COMMON_FACES = ['italic 1em KaTeX_Math', '1em KaTeX_Main', 'bold 1em KaTeX_Main'];

/**
 * Adds the style sheet and loads the fonts most formulas use, ahead of the first formula. Loaded
 * with it instead, they arrived after its first drawing, and the engine kept those formulas blank
 * (the faces block text until they come), then laid out and painted every one of them again:
 * about 170 ms more for a screen of 460 formulas.
 */
export function preloadFormulaFonts(): void {
  needFormulaStyles();
  if (typeof document === 'undefined' || !document.fonts) return;
  for (const face of COMMON_FACES) document.fonts.load(face).catch(() => undefined);
}
