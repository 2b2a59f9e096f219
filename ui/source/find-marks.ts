// Every occurrence of the find bar's needle marked in the source pane while the bar is open, as
// decorations of the lines in view only: a needle never holds a line break, so each line is
// searched on its own and the marks are exactly the occurrences counted over the whole text.
import { StateEffect, StateField, type Extension, type Range } from '@codemirror/state';
import { Decoration, ViewPlugin, type DecorationSet, type EditorView, type ViewUpdate } from '@codemirror/view';

/** The needle to mark, or null while the find bar is closed. */
export const setMarkedNeedle = StateEffect.define<string | null>();

export const markedNeedle = StateField.define<string | null>({
  create: () => null,
  update: (needle, tr) => {
    for (const effect of tr.effects) if (effect.is(setMarkedNeedle)) needle = effect.value;
    return needle;
  },
});

const match = Decoration.mark({ class: 'find-match' });
const current = Decoration.mark({ class: 'find-match find-match-current' });

function marks(view: EditorView): DecorationSet {
  const needle = view.state.field(markedNeedle);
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

export const findMarks: Extension = [
  markedNeedle,
  ViewPlugin.fromClass(
    class {
      decorations: DecorationSet;
      constructor(view: EditorView) {
        this.decorations = marks(view);
      }
      update(update: ViewUpdate) {
        const needleChanged = update.startState.field(markedNeedle) !== update.state.field(markedNeedle);
        if (!update.state.field(markedNeedle) && !needleChanged) return;
        if (needleChanged || update.docChanged || update.viewportChanged || update.selectionSet) {
          this.decorations = marks(update.view);
        }
      }
    },
    { decorations: (plugin) => plugin.decorations },
  ),
];
