// A handle on the source pane for the end-to-end tests and the benchmarks, which drive the page
// from outside its modules: read the text and selection, and edit as a user's input does.
import { changeTo, isSourceReadOnly, readSource, selectSource, setSourceReadOnly, sourceText } from './text';
import { sourceView } from './view';

export interface SourceAutomation {
  text(): string;
  selection(): [number, number];
  /** Selects, and with `reveal` brings the selection into view as typing there would. */
  select(start: number, end?: number, reveal?: boolean): void;
  /** Replaces the whole text as typing does: the history's grouping check and the pipeline run. */
  edit(text: string): void;
  readOnly(): boolean;
  setReadOnly(flag: boolean): void;
}

declare global {
  interface Window {
    velumenSource?: SourceAutomation;
  }
}

const automation: SourceAutomation = {
  text: sourceText,
  selection: () => {
    const { start, end } = readSource();
    return [start, end];
  },
  select: (start, end = start, reveal = false) => {
    selectSource(start, end);
    if (reveal) sourceView().dispatch({ scrollIntoView: true });
  },
  edit: (text) => {
    const changes = changeTo(text);
    if (changes !== undefined) sourceView().dispatch({ changes, userEvent: 'input' });
  },
  readOnly: isSourceReadOnly,
  setReadOnly: setSourceReadOnly,
};

export function installSourceAutomation(): void {
  window.velumenSource = automation;
}
