// Showing, creating, switching and closing documents.
import { resetHistory } from '../source/history';
import { refreshOutline } from '../source/outline';
import { focusSource, showSourceText } from '../source/text';
import { refreshStatistics } from '../source/statistics';
import { renderPreview } from '../preview/pane';
import { askConfirm } from './confirm';
import {
  DOCUMENT_LIMIT,
  activeDocumentId,
  createDocument,
  documentLines,
  documentList,
  findDocument,
  removeDocument,
  setActiveDocument,
  storeSourceText,
  type Document,
} from './document-list';
import { scheduleTabCacheWrite } from './cache-writer';
import { later } from './extension-points';
import { page } from '../page';
import { showStatus } from '../status';
import { rebuildTabBar as rebuildTabs, refreshTabMark } from './tab-bar';

/** Puts a document into the editor; no input event, so its unsaved flag is untouched. */
export function showDocument(doc: Document): void {
  showSourceText(doc, documentLines(doc), () => doc.content);
  page().filename.textContent = doc.title;
  renderPreview();
  refreshOutline();
  refreshStatistics();
  refreshTabMark();
  if (later.isWysiwygActive?.()) later.loadWysiwyg?.(doc.content);
}

export function rebuildTabBar(): void {
  rebuildTabs({ switchTo: switchTab, close: (id) => void closeTab(id) });
}

/** The document now shown is compared with its file; never awaited. */
function checkShownFile(): void {
  later.checkShownFile?.().catch(() => undefined);
}

export const LIMIT_MESSAGE = '最多只能同时开启 5 个文档';

export function newTab(): boolean {
  if (documentList().length >= DOCUMENT_LIMIT) {
    showStatus(LIMIT_MESSAGE);
    return false;
  }
  storeSourceText();
  showDocument(createDocument());
  rebuildTabBar();
  resetHistory();
  scheduleTabCacheWrite();
  focusSource();
  return true;
}

export function switchTab(id: number): void {
  if (id === activeDocumentId()) return;
  storeSourceText();
  const doc = findDocument(id);
  if (!doc) return;
  setActiveDocument(id);
  showDocument(doc);
  rebuildTabBar();
  resetHistory();
  scheduleTabCacheWrite();
  checkShownFile();
}

export async function closeTab(id: number): Promise<void> {
  const doc = findDocument(id);
  if (!doc) return;
  if (doc.id === activeDocumentId()) storeSourceText();
  if (doc.dirty && doc.content.trim() !== '') {
    const ok = await askConfirm('关闭标签', `「${doc.title}」有未保存的修改，确定关闭？`);
    if (!ok) return;
  }
  // The list may have changed while the question was open: take the position now.
  const position = documentList().indexOf(doc);
  if (position === -1) return;
  removeDocument(doc.id);
  if (documentList().length === 0) {
    showDocument(createDocument());
  } else if (doc.id === activeDocumentId()) {
    const neighbour = documentList()[Math.max(0, position - 1)];
    setActiveDocument(neighbour.id);
    showDocument(neighbour);
    checkShownFile();
  }
  rebuildTabBar();
  resetHistory();
  scheduleTabCacheWrite();
}
