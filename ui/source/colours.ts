// The colours of the source pane as decorations of the lines in view only: each line's spans
// by the rule tables, with the fence state at the first line in view read off the tracked fence
// lines instead of the text above it; code in a fence coloured by its language besides.
import { RangeSetBuilder, type Text } from '@codemirror/state';
import { Decoration, ViewPlugin, type DecorationSet, type EditorView, type ViewUpdate } from '@codemirror/view';
import { fenceLines, fencesBefore } from './fence-lines';
import { isFenceLine, lineSpans } from './highlight';
import { colouredRanges, type ColouredRange } from '../markdown/code-colours';

const marks = new Map<string, Decoration>();

function mark(className: string): Decoration {
  let found = marks.get(className);
  if (!found) {
    found = Decoration.mark({ class: className });
    marks.set(className, found);
  }
  return found;
}

/** The code block whose code line `n` is: its code's coloured stretches, at their places in the text. */
function fencedCode(doc: Text, fences: readonly number[], n: number): ColouredRange[] {
  const before = fencesBefore(fences, n);
  const open = fences[before - 1];
  const close = fences[before] ?? doc.lines + 1;
  if (close - open < 2) return [];
  const info = doc.line(open).text.replace(/^\s*`+/, '');
  const from = doc.line(open + 1).from;
  return colouredRanges(doc.sliceString(from, doc.line(close - 1).to), info).map((range) => ({ ...range, from: range.from + from, to: range.to + from }));
}

/** The decorations of lines `fromLine` to `toLine` (inclusive), added to `builder` in order. */
function colourLines(view: EditorView, fromLine: number, toLine: number, builder: RangeSetBuilder<Decoration>): void {
  const { doc } = view.state;
  const fences = view.state.field(fenceLines);
  let inFence = fencesBefore(fences, fromLine) % 2 === 1;
  // The coloured stretches of the code block in view, found at its first line in view.
  let code: ColouredRange[] | null = null;
  let next = 0;
  for (let n = fromLine; n <= toLine; n++) {
    const line = doc.line(n);
    const spans = lineSpans(line.text, inFence);
    // Outer spans first, as the builder wants them sorted by start and then by nesting.
    spans.sort((a, b) => a.from - b.from || b.to - a.to);
    for (const span of spans) {
      if (span.to > span.from) builder.add(line.from + span.from, line.from + span.to, mark(span.className));
    }
    if (inFence && !isFenceLine(line.text)) {
      if (code === null) {
        code = fencedCode(doc, fences, n);
        next = 0;
      }
      while (next < code.length && code[next].to <= line.from) next++;
      for (let i = next; i < code.length && code[i].from < line.to; i++) {
        const from = Math.max(code[i].from, line.from);
        const to = Math.min(code[i].to, line.to);
        if (to > from) builder.add(from, to, mark(code[i].classes));
      }
    }
    if (isFenceLine(line.text)) {
      inFence = !inFence;
      code = null;
    }
  }
}

function colours(view: EditorView): DecorationSet {
  const builder = new RangeSetBuilder<Decoration>();
  let lastLine = 0;
  for (const { from, to } of view.visibleRanges) {
    const first = Math.max(view.state.doc.lineAt(from).number, lastLine + 1);
    const last = view.state.doc.lineAt(to).number;
    if (first <= last) colourLines(view, first, last, builder);
    lastLine = Math.max(lastLine, last);
  }
  return builder.finish();
}

export const sourceColours = ViewPlugin.fromClass(
  class {
    decorations: DecorationSet;
    constructor(view: EditorView) {
      this.decorations = colours(view);
    }
    update(update: ViewUpdate) {
      if (update.docChanged || update.viewportChanged) this.decorations = colours(update.view);
    }
  },
  { decorations: (plugin) => plugin.decorations },
);
