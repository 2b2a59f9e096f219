// Formulas in the rich-text editor. A display formula is typeset as the preview typesets it: in
// KaTeX's display style (full-size fractions, limits above and below), centred on a line of its
// own. Each view typesets again whenever its formula changes: the editor keeps a formula's element
// when a newly loaded document has a formula in the same place, and would show the old one.
// The elements stay the math nodes' own (`div[data-type=math_block]`, `span[data-type=math_inline]`,
// the formula in `data-value`).
import katex, { type KatexOptions } from 'katex';
import { katexOptionsCtx, mathBlockSchema, mathInlineSchema } from '@milkdown/plugin-math';
import type { Node } from '@milkdown/prose/model';
import type { Decoration, NodeViewConstructor } from '@milkdown/prose/view';
import { $view } from '@milkdown/utils';
import { drawnAt, goneAt, isTopLevelStart, isWaiting, waitAt } from './deferred-blocks';

interface FormulaKind {
  tag: 'div' | 'span';
  type: string;
  formulaOf(node: Node): string;
  displayMode: boolean;
}

function formulaView(kind: FormulaKind, options: () => KatexOptions): NodeViewConstructor {
  return (initial, view, getPos, decorations) => {
    const dom = document.createElement(kind.tag);
    dom.dataset.type = kind.type;
    let shown: string | null = null;
    let waiting = false;
    const topLevel = isTopLevelStart(view.state.doc, getPos());
    const draw = (node: Node, outer: readonly Decoration[]) => {
      const formula = kind.formulaOf(node);
      dom.dataset.value = formula;
      // A display formula far from the view is typeset once the view comes near it.
      if (isWaiting(topLevel, outer)) {
        if (!waiting) dom.replaceChildren();
        waiting = true;
        shown = null;
        waitAt(dom, node, getPos);
        return;
      }
      // Drawn from the start or after waiting alike, so that it can be let go again.
      if (topLevel) drawnAt(dom, getPos);
      waiting = false;
      if (formula === shown) return;
      shown = formula;
      // The editor's options keep an invalid formula readable as its source in the error style.
      katex.render(formula, dom, { ...options(), displayMode: kind.displayMode });
    };
    draw(initial, decorations);
    return {
      dom,
      update: (node, outer) => {
        if (node.type !== initial.type) return false;
        draw(node, outer);
        return true;
      },
      // KaTeX's markup is ours to change; a formula is an atom the editor never edits inside.
      ignoreMutation: () => true,
      destroy: () => goneAt(dom),
    };
  };
}

const displayFormula: FormulaKind = {
  tag: 'div',
  type: 'math_block',
  formulaOf: (node) => String(node.attrs.value ?? ''),
  displayMode: true,
};
const inlineFormula: FormulaKind = { tag: 'span', type: 'math_inline', formulaOf: (node) => node.textContent, displayMode: false };

export const displayFormulaView = $view(mathBlockSchema.node, (ctx) => formulaView(displayFormula, () => ctx.get(katexOptionsCtx.key)));
export const inlineFormulaView = $view(mathInlineSchema.node, (ctx) => formulaView(inlineFormula, () => ctx.get(katexOptionsCtx.key)));
