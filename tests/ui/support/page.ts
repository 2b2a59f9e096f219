// Loads the real window document into jsdom and resets the front end's module state, so each
// test starts like a fresh page.
import { readFileSync } from 'node:fs';
import { resolve } from 'node:path';
import { useHost, type DragDropRecord, type HostFacilities } from '../../../ui/host';
import { EditHistory, useHistory } from '../../../ui/editor/history';
import { cancelTabCacheWrite } from '../../../ui/workspace/cache-writer';
import { resetDocumentList } from '../../../ui/workspace/document-list';
import { clearProvided } from '../../../ui/workspace/extension-points';
import { lookUpPage, type Page } from '../../../ui/workspace/page';

const html = readFileSync(resolve(__dirname, '../../../ui/index.html'), 'utf8');
const body = /<body>([\s\S]*)<\/body>/.exec(html)![1];

export interface FakeHost extends HostFacilities {
  drop(record: DragDropRecord): void;
}

export function fakeHost(): FakeHost {
  let handler: ((record: DragDropRecord) => void) | null = null;
  return {
    callCommand: () => Promise.reject(new Error('no commands in these tests')),
    subscribeDragDrop: (h) => {
      handler = h;
      return Promise.resolve(() => {
        handler = null;
      });
    },
    localFileAddress: (path) => `asset://localhost/${encodeURIComponent(path)}`,
    drop: (record) => handler?.(record),
  };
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
  page: Page;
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
  clearProvided();
  // A write asked for by an earlier test must not land in this one.
  cancelTabCacheWrite();
  return { page: lookUpPage(document), host, clock };
}

/** Sets text and selection in #source without any event, as a user's earlier typing left them. */
export function putSource(text: string, start = text.length, end = start): void {
  const source = document.getElementById('source') as HTMLTextAreaElement;
  source.value = text;
  source.setSelectionRange(start, end);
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
