// Loads the real window document into jsdom and resets the front end's module state, so each
// test starts like a fresh page.
import { readFileSync } from 'node:fs';
import { resolve } from 'node:path';
import { useHost, type DragDropRecord, type HostFacilities } from '../../../ui/host';
import { EditHistory, useHistory } from '../../../ui/source/history';
import { createSourcePane } from '../../../ui/source/pane';
import { readSource, setSourceReadOnly, setSourceText, selectSource } from '../../../ui/source/text';
import { sourceView } from '../../../ui/source/view';
import { sliceBudget } from '../../../ui/source/chunks';
import { cancelTabCacheWrite } from '../../../ui/workspace/cache-writer';
import { resetWysiwyg } from '../../../ui/wysiwyg/mode';
import { resetDocumentList } from '../../../ui/workspace/document-list';
import { sourceSurroundings } from '../../../ui/workspace/surroundings';
import { flushContentChange } from '../../../ui/workspace/pipeline';
import { setSourceSurroundings, type SourceSurroundings } from '../../../ui/source/surroundings';
import { lookUpPage, page, type Page } from '../../../ui/page';
import type { StartupSteps } from '../../../ui/workspace/startup';
import { startupSteps } from '../../../ui/workspace/startup-steps';

const html = readFileSync(resolve(__dirname, '../../../ui/index.html'), 'utf8');
const body = /<body>([\s\S]*)<\/body>/.exec(html)![1];

/** Where the host keeps its file of the tab cache. */
export interface CacheFolder {
  cacheFile: string | null;
}

/**
 * The host's commands on its file of the tab cache, answered from `folder`; null for any other
 * command.
 */
export function cacheFileAnswer(folder: CacheFolder, name: string, args: Record<string, unknown>): { value: unknown } | null {
  switch (name) {
    case 'write_tab_cache_overflow':
      folder.cacheFile = String(args.content);
      return { value: null };
    case 'read_tab_cache_overflow':
      return { value: folder.cacheFile };
    case 'remove_tab_cache_overflow':
    case 'set_aside_tab_cache_overflow':
      folder.cacheFile = null;
      return { value: null };
    default:
      return null;
  }
}

/** The records of a cache as the host's file holds them, without the files' states beside them. */
export function cacheRecords(fileText: string | null): string | null {
  if (fileText === null) return null;
  const at = fileText.lastIndexOf(',"files":');
  return at === -1 ? fileText : `${fileText.slice(0, at)}}`;
}

export interface FakeHost extends HostFacilities, CacheFolder {
  drop(record: DragDropRecord): void;
}

export function fakeHost(): FakeHost {
  let handler: ((record: DragDropRecord) => void) | null = null;
  const host: FakeHost = {
    cacheFile: null,
    callCommand: (name, args = {}) => {
      const answer = cacheFileAnswer(host, name, args);
      return answer ? Promise.resolve(answer.value) : Promise.reject(new Error('no commands in these tests'));
    },
    subscribeDragDrop: (h) => {
      handler = h;
      return Promise.resolve(() => {
        handler = null;
      });
    },
    localFileAddress: (path) => `asset://localhost/${encodeURIComponent(path)}`,
    drop: (record) => handler?.(record),
  };
  return host;
}

/** A clock the tests move by hand. */
export class ManualClock {
  time = 1_000_000;
  now = () => this.time;
  advance(ms: number): void {
    this.time += ms;
  }
}

export interface Fixture {
  /** The page's elements as start-up last looked them up: start-up makes the source pane anew. */
  readonly page: Page;
  host: FakeHost;
  clock: ManualClock;
}

export function loadPage(): Fixture {
  document.body.innerHTML = body;
  document.documentElement.removeAttribute('style');
  const host = fakeHost();
  useHost(host);
  const clock = new ManualClock();
  useHistory(new EditHistory(clock.now));
  resetDocumentList();
  resetWysiwyg();
  delete window.velumenPipelineTimings;
  // Every count at once: counting in slices has tests of its own.
  sliceBudget.firstMs = Infinity;
  sliceBudget.laterMs = Infinity;
  // A write asked for by an earlier test must not land in this one.
  cancelTabCacheWrite();
  createSourcePane(sourceSurroundings, document);
  lookUpPage(document);
  return {
    get page() {
      return page();
    },
    host,
    clock,
  };
}

/**
 * Start-up's steps for a test page: the program's own, but files named at start and the
 * rich-text editor are left to the tests of their own, which hand in theirs.
 */
export const testSteps: StartupSteps = {
  ...startupSteps,
  takeLaunchRequests: () => Promise.resolve(),
  createWysiwygEditor: () => Promise.resolve(),
};

/** Sets text and selection in the source pane without running anything, as a user's earlier typing left them. */
export function putSource(text: string, start = text.length, end = start): void {
  setSourceText(text);
  selectSource(start, end);
}

/** The source pane's text. */
export function sourceValue(): string {
  return sourceView().state.doc.toString();
}

/** The source pane's selection as [start, end]. */
export function sourceSelection(): [number, number] {
  const { start, end } = readSource();
  return [start, end];
}

/** A user's edit of the source pane: replaces `from`..`to` by `insert` and puts the caret after it. */
export function userEdit(insert: string, from = sourceSelection()[0], to = sourceSelection()[1]): void {
  const view = sourceView();
  // The view keeps line feeds only, so the inserted text may come out shorter than `insert`.
  const changes = view.state.changes({ from, to, insert });
  view.dispatch({ changes, selection: { anchor: changes.mapPos(to, 1) }, userEvent: 'input.type' });
  // The other panes follow a keystroke after the source pane's frame: here, as that frame is drawn.
  flushContentChange();
}

/** The whole text replaced as a user's edit (the pipeline runs and marks the document unsaved). */
export function typeOver(text: string): void {
  userEdit(text, 0, sourceValue().length);
}

/** The numbers the source pane's line-number gutter shows, top to bottom (its hidden width spacer left out). */
export function gutterNumbers(): string[] {
  return [...sourceView().dom.querySelectorAll<HTMLElement>('.cm-lineNumbers .cm-gutterElement')]
    .filter((element) => element.style.visibility !== 'hidden')
    .map((element) => element.textContent ?? '');
}

/** A key pressed in the source pane, as its own key handling sees it. */
export function pressInSource(key: string, modifiers: KeyboardEventInit = {}): boolean {
  const event = new KeyboardEvent('keydown', { key, bubbles: true, cancelable: true, ...modifiers });
  sourceView().contentDOM.dispatchEvent(event);
  return event.defaultPrevented;
}

export { setSourceReadOnly };

/** The source pane's surroundings with some of their parts replaced, from now on. */
export function surroundSource(parts: Partial<SourceSurroundings>): void {
  setSourceSurroundings({ ...sourceSurroundings, ...parts });
}

/** Counts the content-change pipeline's runs from now on by its last step, the autosave countdown. */
export function countPipelineRuns(): () => number {
  let runs = 0;
  window.velumenPipelineTimings = {
    record: (step) => {
      if (step === 'armAutosave') runs++;
    },
  };
  return () => runs;
}

/** Text with "‸" marking the caret, or "⟦" and "⟧" around a selection, for readable cases. */
export function parseMarked(marked: string): { text: string; start: number; end: number } {
  const caret = marked.indexOf('‸');
  if (caret !== -1) return { text: marked.replace('‸', ''), start: caret, end: caret };
  const open = marked.indexOf('⟦');
  const close = marked.indexOf('⟧');
  if (open === -1 || close === -1) throw new Error(`no caret or selection marked in ${JSON.stringify(marked)}`);
  return { text: marked.replace('⟦', '').replace('⟧', ''), start: open, end: close - 1 };
}

export function showMarked(state: { text: string; start: number; end: number }): string {
  const { text, start, end } = state;
  if (start === end) return text.slice(0, start) + '‸' + text.slice(start);
  return text.slice(0, start) + '⟦' + text.slice(start, end) + '⟧' + text.slice(end);
}
