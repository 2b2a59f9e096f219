// The selection stays visible while the keyboard is elsewhere: the find box selects each
// occurrence in the pane and keeps the focus, and the engine draws no selection in an element
// that is not focused.
import { type Extension, type Range } from '@codemirror/state';
import { Decoration, EditorView, ViewPlugin, type DecorationSet, type ViewUpdate } from '@codemirror/view';

const mark = Decoration.mark({ class: 'cm-unfocused-selection' });

function marks(view: EditorView): DecorationSet {
  if (view.hasFocus) return Decoration.none;
  const ranges: Range<Decoration>[] = [];
  for (const range of view.state.selection.ranges) {
    if (!range.empty) ranges.push(mark.range(range.from, range.to));
  }
  return Decoration.set(ranges);
}

export const unfocusedSelection: Extension = ViewPlugin.fromClass(
  class {
    decorations: DecorationSet;
    constructor(view: EditorView) {
      this.decorations = marks(view);
    }
    update(update: ViewUpdate) {
      if (update.focusChanged || update.selectionSet || update.docChanged) this.decorations = marks(update.view);
    }
  },
  { decorations: (plugin) => plugin.decorations },
);
