// The colours of the source pane as decorations of the lines in view only: each line's spans
// by the rule tables, with the fence state at the first line in view read off the tracked fence
// lines instead of the text above it.
import { RangeSetBuilder } from '@codemirror/state';
import { Decoration, ViewPlugin, type DecorationSet, type EditorView, type ViewUpdate } from '@codemirror/view';
import { fenceLines, fencesBefore } from './fence-lines';
import { isFenceLine, lineSpans } from './highlight';

const marks = new Map<string, Decoration>();

function mark(className: string): Decoration {
  let found = marks.get(className);
  if (!found) {
    found = Decoration.mark({ class: className });
    marks.set(className, found);
  }
  return found;
}

/** The decorations of lines `fromLine` to `toLine` (inclusive), added to `builder` in order. */
function colourLines(view: EditorView, fromLine: number, toLine: number, builder: RangeSetBuilder<Decoration>): void {
  const { doc } = view.state;
  let inFence = fencesBefore(view.state.field(fenceLines), fromLine) % 2 === 1;
  for (let n = fromLine; n <= toLine; n++) {
    const line = doc.line(n);
    const spans = lineSpans(line.text, inFence);
    // Outer spans first, as the builder wants them sorted by start and then by nesting.
    spans.sort((a, b) => a.from - b.from || b.to - a.to);
    for (const span of spans) {
      if (span.to > span.from) builder.add(line.from + span.from, line.from + span.to, mark(span.className));
    }
    if (isFenceLine(line.text)) inFence = !inFence;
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
