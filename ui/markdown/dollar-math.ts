// Where "$" signs make a formula, the same for the preview and the rich-text editor.
//
// The rule (the preview's formula plugin has it; this teaches it to the editor's parser):
// - A "$" opens an inline formula when the character after it is neither a space, a tab nor "$",
//   and the character before it is not "$".
// - It pairs with the next "$" not escaped by a backslash. That one closes when the character
//   before it is not a space or a tab and the character after it is not a digit; otherwise the
//   opening "$" is plain text and the search goes on from the character after it.
// So "$5 and $10" holds no formula and "Run $PATH then $x$ ok." holds one, "x".
// - "$$…$$" within a line is a formula too; a paragraph that is nothing but one is a display
//   formula, as a block of "$$" lines is. A line that starts with "$$" and goes on after its
//   closing "$$" is a paragraph, never the start of a block that runs on.
import type { MarkdownIt, StateBlock } from 'markdown-it';
import type { Paragraph, Root } from 'mdast';
import type { Code, Construct, Effects, Extension, State, TokenizeContext } from 'micromark-util-types';
import { math } from 'micromark-extension-math';
import { asciiDigit, markdownLineEnding, markdownSpace } from 'micromark-util-character';
import type { Processor } from 'unified';
import { visit } from 'unist-util-visit';

const DOLLAR = 36;
const BACKSLASH = 92;

/** The extension's own formula construct, whose resolver turns a formula's pieces into one value. */
const extensionFormula = math().text![DOLLAR] as Construct;

/** A formula of one "$" by the rule; `double` hears whether it failed because a second "$" followed. */
function tokenizeFormula(effects: Effects, ok: State, nok: State, double: (value: boolean) => void): State {
  let previous: Code = null;

  const start: State = (code) => {
    effects.enter('mathText');
    effects.enter('mathTextSequence');
    effects.consume(code);
    effects.exit('mathTextSequence');
    return afterOpening;
  };
  const afterOpening: State = (code) => {
    double(code === DOLLAR);
    return code === null || code === DOLLAR || markdownSpace(code) ? nok(code) : inside(code);
  };
  const inside: State = (code) => {
    if (code === null) return nok(code);
    if (code === DOLLAR) {
      if (markdownSpace(previous)) return nok(code);
      effects.enter('mathTextSequence');
      effects.consume(code);
      effects.exit('mathTextSequence');
      return afterClosing;
    }
    if (markdownLineEnding(code)) {
      effects.enter('lineEnding');
      effects.consume(code);
      effects.exit('lineEnding');
      previous = code;
      return inside;
    }
    const type = markdownSpace(code) ? 'space' : 'mathTextData';
    effects.enter(type);
    effects.consume(code);
    effects.exit(type);
    previous = code;
    return code === BACKSLASH ? escaped : inside;
  };
  // An escaped "$" is part of the formula, never its end; so is an escaped backslash.
  const escaped: State = (code) => {
    if (code !== DOLLAR && code !== BACKSLASH) return inside(code);
    effects.enter('mathTextData');
    effects.consume(code);
    effects.exit('mathTextData');
    previous = code;
    return inside;
  };
  const afterClosing: State = (code) => {
    if (asciiDigit(code)) return nok(code);
    effects.exit('mathText');
    return ok(code);
  };
  return start;
}

/**
 * A single "$": a formula by the rule, or else a plain "$" (so that the extension's own reading
 * of single "$" formulas never gets it). A "$$" is left to the extension.
 */
function tokenizeSingleDollar(this: TokenizeContext, effects: Effects, ok: State, nok: State): State {
  let double = false;
  const formula: Construct = {
    tokenize: (e, o, n) => tokenizeFormula(e, o, n, (value) => (double = value)),
    resolve: extensionFormula.resolve,
    partial: true,
  };
  const plain: State = (code) => {
    if (double) return nok(code);
    effects.enter('data');
    effects.consume(code);
    effects.exit('data');
    return ok;
  };
  return (code) => effects.attempt(formula, ok, plain)(code);
}

const singleDollar: Construct = {
  name: 'mathTextSingleDollar',
  tokenize: tokenizeSingleDollar,
  previous(code) {
    return code !== DOLLAR;
  },
};

/** The parser extension: "$" formulas by the rule above, tried before the extension's own. */
export const singleDollarMath: Extension = { text: { [DOLLAR]: singleDollar } };

/** Adds the "$" formulas by the rule to a remark processor that reads remark-math's already. */
export function remarkSingleDollarMath(this: Processor): void {
  const data = this.data() as { micromarkExtensions?: Extension[] };
  (data.micromarkExtensions ??= []).push(singleDollarMath);
}

/** A paragraph that is nothing but a "$$" formula becomes a display formula. */
export function remarkDisplayParagraphs(): (tree: Root, file: { value: unknown }) => void {
  return (tree, file) => {
    const text = String(file.value ?? '');
    visit(tree, 'paragraph', (paragraph: Paragraph, index, parent) => {
      const [only] = paragraph.children;
      if (paragraph.children.length !== 1 || only.type !== 'inlineMath' || !parent || index === undefined) return;
      const start = only.position?.start.offset;
      if (start === undefined || text.slice(start, start + 2) !== '$$') return;
      parent.children[index] = { type: 'math', value: only.value, position: paragraph.position } as never;
    });
  };
}

type BlockRule = (state: StateBlock, startLine: number, endLine: number, silent: boolean) => boolean;

/**
 * The preview's side of the rule, beside its formula plugin: "$$…$$" within a line is a formula,
 * and a line that goes on after its closing "$$" never opens a display formula (which would run
 * on to the next "$$" line, or to the end, and take every block on the way).
 */
export function useDollarRules(md: MarkdownIt): void {
  const rules = (md.block.ruler as unknown as { __rules__: { name: string; fn: BlockRule; alt: string[] }[] }).__rules__;
  const display = rules.find((rule) => rule.name === 'math_block');
  if (display) {
    const original = display.fn;
    md.block.ruler.at(
      'math_block',
      (state, startLine, endLine, silent) => {
        const line = state.src.slice(state.bMarks[startLine] + state.tShift[startLine], state.eMarks[startLine]);
        const closing = line.startsWith('$$') ? line.indexOf('$$', 2) : -1;
        if (closing !== -1 && line.slice(closing + 2).trim() !== '') return false;
        return original(state, startLine, endLine, silent);
      },
      { alt: display.alt },
    );
  }
  md.inline.ruler.before('math_inline', 'math_inline_double', (state, silent) => {
    const { src, pos, posMax } = state;
    if (!src.startsWith('$$', pos)) return false;
    let end = src.indexOf('$$', pos + 2);
    while (end !== -1 && src[end - 1] === '\\') end = src.indexOf('$$', end + 1);
    if (end === -1 || end > posMax - 2 || src.slice(pos + 2, end).trim() === '') return false;
    if (!silent) {
      const token = state.push('math_inline', 'math', 0);
      token.markup = '$$';
      token.content = src.slice(pos + 2, end);
    }
    state.pos = end + 2;
    return true;
  });
}
