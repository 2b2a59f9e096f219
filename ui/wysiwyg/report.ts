// The rich-text editor's change report: 200 ms after the last change of its document (each further
// change starts the wait again), and only when the document then differs from the one the source
// text was last given: by a load, a report, or a reader that took the edits before their report. A change is a transaction that changes the document or the
// stored marks and is not kept out of the undo history. Nothing is written to Markdown here: the
// report's receiver reads the editor once.
import type { Node } from '@milkdown/prose/model';
import { Plugin, PluginKey, type Transaction } from '@milkdown/prose/state';
import type { EditorView } from '@milkdown/prose/view';

export const REPORT_DELAY_MS = 200;

const key = new PluginKey<number>('velumen-change-report');

function isReported(tr: Transaction): boolean {
  return (tr.docChanged || tr.storedMarksSet) && tr.getMeta('addToHistory') !== false;
}

export interface ChangeReport {
  plugin: Plugin<number>;
  /**
   * The source text now holds this document (it was loaded, or written out): no report is due, and
   * the next compares against it. A change taken early and then undone must still be reported.
   */
  settled(doc: Node): void;
}

export function changeReport(onChange: () => void, delay = REPORT_DELAY_MS): ChangeReport {
  let timer: ReturnType<typeof setTimeout> | undefined;
  let seen: Node | null = null;
  let view: EditorView | null = null;

  const cancel = () => {
    if (timer !== undefined) clearTimeout(timer);
    timer = undefined;
  };
  const fire = () => {
    timer = undefined;
    if (!view) return;
    const doc = view.state.doc;
    const changed = seen !== null && !seen.eq(doc);
    seen = doc;
    if (changed) onChange();
  };

  const plugin = new Plugin<number>({
    key,
    // Counts the reported transactions, so the view can tell that one happened since its last update.
    state: {
      init: (_, state) => {
        seen ??= state.doc;
        return 0;
      },
      apply: (tr, count) => (isReported(tr) ? count + 1 : count),
    },
    view: (editorView) => {
      view = editorView;
      return {
        update: (updated, previous) => {
          if (key.getState(updated.state) === key.getState(previous)) return;
          cancel();
          timer = setTimeout(fire, delay);
        },
        destroy: () => {
          cancel();
          view = null;
        },
      };
    },
  });

  return {
    plugin,
    settled: (doc) => {
      cancel();
      seen = doc;
    },
  };
}
