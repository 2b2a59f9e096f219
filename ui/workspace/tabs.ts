// Creating and switching documents, and the tab strip that shows them.
import { resetHistory } from '../source/history';
import { focusSource } from '../source/text';
import {
  DOCUMENT_LIMIT,
  activeDocumentId,
  createDocument,
  documentList,
  findDocument,
  setActiveDocument,
  storeSourceText,
} from './document-list';
import { scheduleTabCacheWrite } from './cache-writer';
import { checkShownFile as compareWithFile } from './external-changes';
import { showDocument } from './show-document';
import { showStatus } from '../status';
import { rebuildTabBar as rebuildTabs } from './tab-bar';

export function rebuildTabBar(): void {
  rebuildTabs();
}

/** The document now shown is compared with its file; never awaited. */
export function checkShownFile(): void {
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

