// KaTeX's style sheet goes into the page with the first formula typeset, not at start-up: a
// document without formulas never parses it, and its fonts load only for the glyphs drawn.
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
