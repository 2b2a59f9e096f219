// Closing a tab: a document with unsaved text asks first, and can be saved on the way out.
import { resetHistory } from '../source/history';
import {
  activeDocumentId,
  createDocument,
  documentList,
  findDocument,
  removeDocument,
  setActiveDocument,
  storeSourceText,
} from './document-list';
import { scheduleTabCacheWrite } from './cache-writer';
import { askSaveBeforeClose } from './close-question';
import { saveDocument } from './open-save';
import { showDocument } from './show-document';
import { checkShownFile, rebuildTabBar, switchTab } from './tabs';

export async function closeTab(id: number): Promise<void> {
  const doc = findDocument(id);
  if (!doc) return;
  if (doc.id === activeDocumentId()) storeSourceText();
  if (doc.dirty && doc.content.trim() !== '') {
    const answer = await askSaveBeforeClose(doc.title);
    if (answer === 'cancel') return;
    // Closes only once the text is safely in its file.
    // Closed only when the text the tab holds is written: typing during the save keeps it open.
    if (answer === 'save' && ((await saveDocument(doc)) !== 'saved' || doc.dirty)) return;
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

/** One listener on the strip: a click on a tab shows it, on its close button closes it. */
export function onTabStripClick(event: Event): void {
  const target = event.target as Element | null;
  const tab = target?.closest<HTMLElement>('#tabs .tab');
  const id = Number(tab?.dataset.id);
  if (!tab || !Number.isInteger(id)) return;
  if (target?.closest('.tab-close')) void closeTab(id);
  else switchTab(id);
}
