// Formulas in the rich-text editor. A display formula is typeset as the preview typesets it: in
// KaTeX's display style (full-size fractions, limits above and below), centred on a line of its
// own. Each view typesets again whenever its formula changes: the editor keeps a formula's element
// when a newly loaded document has a formula in the same place, and would show the old one.
// The elements stay the math nodes' own (`div[data-type=math_block]`, `span[data-type=math_inline]`,
// the formula in `data-value`).
//
// A formula is edited where it stands: a click on it (or Enter while it is selected) opens its
// LaTeX source in a field, with the typeset formula following each keystroke beside it. Enter or
// leaving the field writes it (Shift+Enter breaks a display formula's line), Escape puts it back
// as it was; an empty display formula shows a box to click into, never nothing.
import katex, { type KatexOptions } from 'katex';
import { katexOptionsCtx, mathBlockSchema, mathInlineSchema } from '@milkdown/plugin-math';
import type { Node } from '@milkdown/prose/model';
import type { NodeType } from '@milkdown/prose/model';
import { NodeSelection, Plugin, TextSelection, type Transaction } from '@milkdown/prose/state';
import type { Decoration, EditorView, NodeViewConstructor } from '@milkdown/prose/view';
import { $prose, $view } from '@milkdown/utils';
import { drawnAt, goneAt, isTopLevelStart, isWaiting, waitAt } from './deferred-blocks';

export const EMPTY_FORMULA = '空公式：点击输入 LaTeX';
export const FORMULA_FIELD_LABEL = 'LaTeX 公式';

/** Opens the formula whose element this is for editing; set by each formula's view. */
const editors = new WeakMap<HTMLElement, () => void>();
/** Where a formula was just made that is to open for editing once its view exists. */
const toOpen = new WeakMap<EditorView, number>();

/** Opens the formula at `pos` (its view now, or once it is drawn); false when none is there. */
export function editFormulaAt(view: EditorView, pos: number): boolean {
  const dom = view.nodeDOM(pos);
  const open = dom instanceof HTMLElement ? editors.get(dom) : undefined;
  if (open) {
    open();
    return true;
  }
  toOpen.set(view, pos);
  return false;
}

interface FormulaKind {
  tag: 'div' | 'span';
  type: string;
  formulaOf(node: Node): string;
  /** The step that gives the formula at `pos` a new source. */
  written(tr: Transaction, pos: number, node: Node, value: string): Transaction;
  displayMode: boolean;
}

function formulaView(kind: FormulaKind, options: () => KatexOptions): NodeViewConstructor {
  return (initial, view, getPos, decorations) => {
    const dom: HTMLElement = document.createElement(kind.tag);
    dom.dataset.type = kind.type;
    // KaTeX draws into its own element, so that the field can stand beside it while editing.
    const typeset = document.createElement(kind.tag);
    typeset.className = 'formula-typeset';
    dom.append(typeset);
    let current = initial;
    let shown: string | null = null;
    let waiting = false;
    let field: HTMLInputElement | HTMLTextAreaElement | null = null;
    const topLevel = isTopLevelStart(view.state.doc, getPos());
    const render = (formula: string) => {
      dom.toggleAttribute('data-empty', formula.trim() === '');
      if (formula.trim() === '') typeset.textContent = EMPTY_FORMULA;
      // The editor's options keep an invalid formula readable as its source in the error style.
      else katex.render(formula, typeset, { ...options(), displayMode: kind.displayMode });
    };

    const close = (write: boolean) => {
      if (!field) return;
      const value = field.value;
      const removed = field;
      // Taking the focus away blurs the field: it must find nothing open by then.
      field = null;
      removed.remove();
      dom.removeAttribute('data-editing');
      const pos = getPos();
      if (pos === undefined) return;
      if (!write || value === kind.formulaOf(current)) {
        shown = null;
        draw(current, []);
      } else {
        view.dispatch(kind.written(view.state.tr, pos, current, value));
      }
      // The caret goes on after the formula: into a new paragraph after a display formula that ends its container.
      const after = Math.min(pos + (view.state.doc.nodeAt(pos)?.nodeSize ?? 0), view.state.doc.content.size);
      const tr = view.state.tr;
      try {
        const paragraph = view.state.schema.nodes.paragraph;
        if (kind.displayMode && tr.doc.resolve(after).nodeAfter === null && tr.doc.resolve(after).parent.canReplaceWith(tr.doc.resolve(after).index(), tr.doc.resolve(after).index(), paragraph)) {
          tr.insert(after, paragraph.create());
          view.dispatch(tr.setSelection(TextSelection.create(tr.doc, after + 1)));
        } else {
          view.dispatch(tr.setSelection(TextSelection.near(tr.doc.resolve(after))));
        }
      } catch {
        // A formula at the very end of a cell or an item: the editor keeps its own selection.
      }
      view.focus();
    };
    const open = () => {
      if (field || !view.editable) return;
      const input: HTMLInputElement | HTMLTextAreaElement = kind.displayMode ? document.createElement('textarea') : document.createElement('input');
      const element: HTMLElement = input;
      input.className = 'formula-source';
      input.setAttribute('aria-label', FORMULA_FIELD_LABEL);
      input.spellcheck = false;
      input.value = kind.formulaOf(current);
      if (input instanceof HTMLTextAreaElement) input.rows = Math.max(1, input.value.split('\n').length);
      element.addEventListener('input', () => {
        render(input.value);
        if (input instanceof HTMLTextAreaElement) input.rows = Math.max(1, input.value.split('\n').length);
      });
      element.addEventListener('keydown', (event: KeyboardEvent) => {
        if (event.isComposing) return;
        if (event.key === 'Escape') {
          event.preventDefault();
          close(false);
        } else if (event.key === 'Enter' && !(kind.displayMode && event.shiftKey)) {
          event.preventDefault();
          close(true);
        }
      });
      element.addEventListener('blur', () => close(true));
      field = input;
      dom.setAttribute('data-editing', '');
      dom.prepend(input);
      input.focus();
      input.setSelectionRange(input.value.length, input.value.length);
    };
    editors.set(dom, open);
    dom.addEventListener('mousedown', (event: MouseEvent) => {
      if (field || event.button !== 0 || !view.editable) return;
      event.preventDefault();
      const pos = getPos();
      if (pos !== undefined) view.dispatch(view.state.tr.setSelection(NodeSelection.create(view.state.doc, pos)));
      open();
    });

    const draw = (node: Node, outer: readonly Decoration[]) => {
      current = node;
      const formula = kind.formulaOf(node);
      dom.dataset.value = formula;
      // A display formula far from the view is typeset once the view comes near it.
      if (isWaiting(topLevel, outer) && !field) {
        if (!waiting) typeset.replaceChildren();
        waiting = true;
        shown = null;
        waitAt(dom, node, getPos);
        return;
      }
      // Drawn from the start or after waiting alike, so that it can be let go again.
      if (topLevel) drawnAt(dom, getPos);
      waiting = false;
      if (formula === shown || field) return;
      shown = formula;
      render(formula);
    };
    draw(initial, decorations);
    if (toOpen.get(view) === getPos()) {
      toOpen.delete(view);
      queueMicrotask(open);
    }
    return {
      dom,
      update: (node, outer) => {
        if (node.type !== initial.type) return false;
        draw(node, outer);
        return true;
      },
      // The field takes its own keys, pointer and clipboard; the editor never sees them.
      stopEvent: (event) => field !== null && event.target instanceof globalThis.Node && field.contains(event.target),
      // KaTeX's markup and the field are ours to change; a formula is an atom the editor never edits inside.
      ignoreMutation: () => true,
      destroy: () => {
        editors.delete(dom);
        goneAt(dom);
      },
    };
  };
}

const displayFormula: FormulaKind = {
  tag: 'div',
  type: 'math_block',
  formulaOf: (node) => String(node.attrs.value ?? ''),
  written: (tr, pos, node, value) => tr.setNodeMarkup(pos, undefined, { ...node.attrs, value }),
  displayMode: true,
};
const inlineFormula: FormulaKind = {
  tag: 'span',
  type: 'math_inline',
  formulaOf: (node) => node.textContent,
  // An inline formula emptied is gone, as an empty pair of dollar signs is no formula.
  written: (tr, pos, node, value) =>
    value.trim() === ''
      ? tr.delete(pos, pos + node.nodeSize)
      : tr.replaceWith(pos, pos + node.nodeSize, node.type.create(node.attrs, node.type.schema.text(value), node.marks)),
  displayMode: false,
};

export const displayFormulaView = $view(mathBlockSchema.node, (ctx) => formulaView(displayFormula, () => ctx.get(katexOptionsCtx.key)));
export const inlineFormulaView = $view(mathInlineSchema.node, (ctx) => formulaView(inlineFormula, () => ctx.get(katexOptionsCtx.key)));

/**
 * A paragraph that is "$$" becomes an empty display formula, open for typing, on Enter or on a
 * space after it; Enter on a selected formula opens it.
 */
export const formulaKeys = $prose(
  (ctx) =>
    new Plugin({
      props: {
        handleKeyDown(view, event) {
          if (event.key !== 'Enter' || event.shiftKey || event.ctrlKey || event.altKey || event.metaKey || event.isComposing) return false;
          const { selection } = view.state;
          if (selection instanceof NodeSelection && (selection.node.type.name === 'math_block' || selection.node.type.name === 'math_inline')) {
            editFormulaAt(view, selection.from);
            return true;
          }
          return startDisplayFormula(view, mathBlockSchema.type(ctx));
        },
        handleTextInput(view, from, to, text) {
          if (text !== ' ') return false;
          const { $from } = view.state.selection;
          if ($from.pos !== from || from !== to) return false;
          return startDisplayFormula(view, mathBlockSchema.type(ctx));
        },
      },
    }),
);

/** Turns the paragraph the caret ends, when it is "$$", into an empty display formula to type into. */
function startDisplayFormula(view: EditorView, type: NodeType): boolean {
  const { $from, empty } = view.state.selection;
  const paragraph = $from.parent;
  if (!empty || paragraph.type.name !== 'paragraph' || paragraph.textContent !== '$$' || $from.parentOffset !== paragraph.content.size) return false;
  const start = $from.before();
  const parent = $from.node(-1);
  const index = $from.index(-1);
  if (!parent.canReplaceWith(index, index + 1, type)) return false;
  const tr = view.state.tr.replaceWith(start, start + paragraph.nodeSize, type.create({ value: '' }));
  toOpen.set(view, start);
  view.dispatch(tr.setSelection(NodeSelection.create(tr.doc, start)).scrollIntoView());
  return true;
}
