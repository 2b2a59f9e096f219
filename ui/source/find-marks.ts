// Every occurrence of the find bar's needle marked in the source pane while the bar is open, as
// decorations of the lines in view only: a needle never holds a line break, so each line is
// searched on its own and the marks are exactly the occurrences counted over the whole text.
import { StateEffect, type Extension, type Range } from '@codemirror/state';
import { Decoration, ViewPlugin, type DecorationSet, type EditorView, type ViewUpdate } from '@codemirror/view';

// The needle lives beside the pane's state, not in it: showing another document replaces the
// state, and the marks must follow the bar, not the document.
let needle: string | null = null;

const needleChanged = StateEffect.define<null>();

/** Marks every occurrence of `next` in the pane, or none for null (the bar closed). */
export function markNeedle(view: EditorView, next: string | null): void {
  if (next === needle) return;
  needle = next;
  view.dispatch({ effects: needleChanged.of(null) });
}

const match = Decoration.mark({ class: 'find-match' });
const current = Decoration.mark({ class: 'find-match find-match-current' });

function marks(view: EditorView): DecorationSet {
  if (!needle || needle.includes('\n')) return Decoration.none;
  const { doc, selection } = view.state;
  const { from: selFrom, to: selTo } = selection.main;
  const found: Range<Decoration>[] = [];
  let done = 0;
  for (const range of view.visibleRanges) {
    // Whole lines, so that occurrences are counted from each line's start as the count does.
    const from = Math.max(doc.lineAt(range.from).from, done);
    const to = doc.lineAt(range.to).to;
    if (from >= to) continue;
    const text = doc.sliceString(from, to);
    for (let at = text.indexOf(needle); at !== -1; at = text.indexOf(needle, at + needle.length)) {
      const start = from + at;
      const end = start + needle.length;
      found.push((start === selFrom && end === selTo ? current : match).range(start, end));
    }
    done = to;
  }
  return Decoration.set(found);
}

export const findMarks: Extension = ViewPlugin.fromClass(
  class {
    decorations: DecorationSet;
    constructor(view: EditorView) {
      this.decorations = marks(view);
    }
    update(update: ViewUpdate) {
      const changed = update.transactions.some((tr) => tr.effects.some((e) => e.is(needleChanged)));
      if (changed || (needle && (update.docChanged || update.viewportChanged || update.selectionSet))) {
        this.decorations = marks(update.view);
      }
    }
  },
  { decorations: (plugin) => plugin.decorations },
);
