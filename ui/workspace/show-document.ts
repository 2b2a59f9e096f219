// Putting a document into the editor: the source pane, the label, the views that follow the
// text, and the rich-text editor when it is the editing surface.
import { refreshOutline } from '../source/outline';
import { showSourceText } from '../source/text';
import { refreshStatistics } from '../source/statistics';
import { renderPreview } from '../preview/pane';
import { isWysiwygActive, loadWysiwyg } from '../wysiwyg/mode';
import { page } from '../page';
import { documentLines, type Document } from './document-list';
import { refreshTabMark } from './tab-bar';

/** Puts a document into the editor; no input event, so its unsaved flag is untouched. */
export function showDocument(doc: Document): void {
  showSourceText(doc, documentLines(doc), () => doc.content);
  page().filename.textContent = doc.title;
  renderPreview();
  refreshOutline();
  refreshStatistics();
  refreshTabMark();
  if (isWysiwygActive()) loadWysiwyg(doc.content);
}
