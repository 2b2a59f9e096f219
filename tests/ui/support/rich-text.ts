// A stand-in for the rich-text editor that records what the editing logic asks of it, built
// through the logic's own creation, for tests that need the editor there without its library.
import { wysiwygSurroundings } from '../../../ui/workspace/surroundings';
import { createWysiwygEditor } from '../../../ui/wysiwyg/mode';
import type { WysiwygSurface } from '../../../ui/wysiwyg/surface-contract';

export interface RecordingEditor extends WysiwygSurface {
  /** Every text loaded, in order, with what `onLoad` said at the time. */
  readonly loads: string[];
  /** Every state of `setEditable`, in order. */
  readonly editable: boolean[];
}

/** Creates the editor; `onLoad` describes each load for `loads` (the text itself by default). */
export async function createRecordingEditor(onLoad: (text: string) => string = (text) => text): Promise<RecordingEditor> {
  let text = '';
  const editor: RecordingEditor = {
    loads: [],
    editable: [],
    load: (next) => {
      text = next;
      editor.loads.push(onLoad(next));
    },
    loadInSteps: (next) => Promise.resolve(editor.load(next)),
    completeEditedLoad: () => null,
    revision: () => text,
    // A revision is the text itself.
    markdown: (revision) => (revision === undefined ? text : String(revision)),
    focus: () => undefined,
    setEditable: (on) => void editor.editable.push(on),
    revealHeading: () => undefined,
    command: () => false,
    revealPlace: () => undefined,
    placeInText: () => null,
    notePlace: () => undefined,
  };
  await createWysiwygEditor(wysiwygSurroundings, () => Promise.resolve(editor));
  return editor;
}
