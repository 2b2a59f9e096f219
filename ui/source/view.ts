// The source pane: a CodeMirror view that keeps the text as a tree of lines and draws only the
// lines in view, with our colours, line numbers, keys and read-only switch. It takes the typing
// under the id `source`; the rest of the program reaches it through source-text.ts.
import { deleteCharBackwardStrict, insertNewline, standardKeymap } from '@codemirror/commands';
import { Annotation, Compartment, EditorState, type Transaction } from '@codemirror/state';
import { EditorView, keymap, lineNumbers, placeholder, type Command, type KeyBinding, type ViewUpdate } from '@codemirror/view';
import { fenceLines } from './fence-lines';
import { findMarks } from './find-marks';
import { recordChange } from '../markdown/line-changes';
import { sourceColours } from './colours';
import { outOfSpelling } from './spelling';
import { unfocusedSelection } from './unfocused-selection';

/** Marks a change the program made itself: it runs no pipeline and no history check of its own. */
export const programmatic = Annotation.define<boolean>();

export interface SourceHandlers {
  /** After a user's edit (typing, deleting, pasting, cutting, dropping) changed the text. */
  userEdit(update: ViewUpdate): void;
  scroll(): void;
  tab(): boolean;
  shiftTab(): boolean;
  /** Enter without Shift; false gives the plain line break. */
  enter(): boolean;
  /** Backspace; false takes one character. */
  backspace(): boolean;
  /** A character typed over `from`..`to`; true when the handler took it. */
  typed(view: EditorView, from: number, to: number, text: string): boolean;
  /** True when it took the paste (a picture); otherwise the view pastes as usual. */
  paste(event: ClipboardEvent): boolean;
}

// Enter breaks the line without copying its indentation, and Backspace takes one character,
// as in a plain text field. The line break command itself does not look at the read-only state.
const lineBreak: Command = (target) => !target.state.readOnly && insertNewline(target);

// Shift+Enter stays a plain line break, also in a list.
function editingKeys(handlers: SourceHandlers): readonly KeyBinding[] {
  return standardKeymap.map((binding) => {
    if (binding.key === 'Enter') return { ...binding, run: (t) => handlers.enter() || lineBreak(t), shift: lineBreak };
    if (binding.key === 'Backspace') {
      return { ...binding, run: (t) => handlers.backspace() || deleteCharBackwardStrict(t), shift: deleteCharBackwardStrict };
    }
    return binding;
  });
}

const readOnly = new Compartment();

let view: EditorView | null = null;

function isUserEdit(tr: Transaction): boolean {
  return tr.docChanged && !tr.annotation(programmatic);
}

/** Creates the view in `parent`, replacing any earlier one (a test page loads the window again). */
export function mountSourceView(parent: HTMLElement, handlers: SourceHandlers): EditorView {
  view?.destroy();
  const state = EditorState.create({
    doc: '',
    extensions: [
      lineNumbers(),
      placeholder('在此输入 Markdown…'),
      EditorView.lineWrapping,
      EditorState.tabSize.of(8),
      // The engine's checker marks only the lines in the DOM, those in view: cheap at any length.
      EditorView.contentAttributes.of({ id: 'source', spellcheck: 'true', 'aria-multiline': 'true' }),
      EditorView.domEventHandlers({ paste: (event) => handlers.paste(event) }),
      readOnly.of(EditorState.readOnly.of(false)),
      fenceLines,
      sourceColours,
      outOfSpelling,
      unfocusedSelection,
      findMarks,
      keymap.of([
        { key: 'Tab', run: () => handlers.tab(), shift: () => handlers.shiftTab(), preventDefault: true },
        ...editingKeys(handlers),
      ]),
      EditorView.inputHandler.of((target, from, to, text) => handlers.typed(target, from, to, text)),
      EditorView.updateListener.of((update) => {
        if (update.docChanged) recordChange(update.startState.doc, update.state.doc, update.changes);
        if (update.transactions.some(isUserEdit)) handlers.userEdit(update);
      }),
    ],
  });
  const created = new EditorView({ state, parent });
  created.scrollDOM.addEventListener('scroll', () => handlers.scroll());
  view = created;
  return created;
}

export function sourceView(): EditorView {
  if (!view) throw new Error('the source pane has not been created yet');
  return view;
}

export function setReadOnly(target: EditorView, flag: boolean): void {
  target.dispatch({ effects: readOnly.reconfigure(EditorState.readOnly.of(flag)) });
}
