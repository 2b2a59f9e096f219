// Creating, switching and closing documents, and the tab strip that does it.
import { resetHistory } from '../source/history';
import { focusSource } from '../source/text';
import { askConfirm } from './confirm';
import {
  DOCUMENT_LIMIT,
  activeDocumentId,
  createDocument,
  documentList,
  findDocument,
  removeDocument,
  setActiveDocument,
  storeSourceText,
} from './document-list';
import { scheduleTabCacheWrite } from './cache-writer';
import { checkShownFile as compareWithFile } from './external-changes';
import { showDocument } from './show-document';
import { showStatus } from '../status';
import { rebuildTabBar as rebuildTabs } from './tab-bar';

export function rebuildTabBar(): void {
  rebuildTabs({ switchTo: switchTab, close: (id) => void closeTab(id) });
}

/** The document now shown is compared with its file; never awaited. */
function checkShownFile(): void {
  compareWithFile().catch(() => undefined);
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
