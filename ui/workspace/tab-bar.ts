// The tab strip #tabs: one tab per open document, and the unsaved mark of each.
import { activeDocument, activeDocumentId, documentList, type Document } from './document-list';
import { page } from '../page';

const DIRTY_MARK = '●';
const PROGRAM_NAME = 'velumen lite';

/** The window's title: the active document's title and unsaved mark, then the program's name. */
export function windowTitle(doc: Pick<Document, 'title' | 'dirty'>): string {
  return `${doc.title}${doc.dirty ? ` ${DIRTY_MARK}` : ''} - ${PROGRAM_NAME}`;
}

/** The host gives the page's title to the window. */
function showWindowTitle(): void {
  const title = windowTitle(activeDocument());
  if (document.title !== title) document.title = title;
}

let marks = new Map<number, HTMLElement>();

/** Clicks reach the strip's one listener (workspace/close-tab.ts), which reads `data-id`. */
export function rebuildTabBar(): void {
  const { tabs } = page();
  marks = new Map();
  const activeId = activeDocumentId();
  const elements = documentList().map((doc) => {
    const tab = document.createElement('div');
    tab.className = doc.id === activeId ? 'tab active' : 'tab';
    tab.dataset.id = String(doc.id);
    const title = document.createElement('span');
    title.className = 'tab-title';
    title.textContent = doc.title;
    title.title = doc.path ?? doc.title;
    const mark = document.createElement('span');
    mark.className = 'tab-dirty';
    mark.textContent = doc.dirty ? DIRTY_MARK : '';
    const close = document.createElement('button');
    close.className = 'tab-close';
    close.textContent = '×';
    close.title = '关闭';
    tab.append(title, mark, close);
    marks.set(doc.id, mark);
    return tab;
  });
  tabs.replaceChildren(...elements);
  showWindowTitle();
}

function refreshMarkOf(doc: Document): void {
  const mark = marks.get(doc.id);
  if (mark) mark.textContent = doc.dirty ? DIRTY_MARK : '';
}

/** Updates the active tab's mark alone, so an edit needs no rebuild. */
export function refreshTabMark(): void {
  refreshMarkOf(activeDocument());
  showWindowTitle();
}

/** Updates every tab's mark; titles and order stay as they are. */
export function refreshTabMarks(): void {
  for (const doc of documentList()) refreshMarkOf(doc);
  showWindowTitle();
}
