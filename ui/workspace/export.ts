// Export of the active document to HTML or PDF: the page is built here, the host asks where to
// write it and writes it (PDF through the web engine's printing), and the status line reports.
import { callCommand, errorText } from '../host';
import { page } from '../page';
import { activeDocument, storeSourceText } from './document-list';
import { showStatus } from '../status';
import { buildExportPage, type ExportedPage } from '../export/document';
import { folderOf } from '../paths';
import { exportStyles } from '../export/style-sources';
import { fitPicture } from '../export/pictures';
import type { FaceData, FaceLoader } from '../export/print-faces';

// The text width of an A4 page with 15 mm margins, in CSS pixels (96 per inch).
const PRINTED_TEXT_WIDTH = Math.round(((210 - 2 * 15) / 25.4) * 96);

export type ExportKind = 'html' | 'pdf';

export const EXPORT_FAILED = '导出失败：';

interface PictureData {
  type: string;
  data: string;
}

async function pictureAsData(path: string): Promise<string> {
  const picture = await callCommand<PictureData>('read_picture', { path });
  return `data:${picture.type};base64,${picture.data}`;
}

const loadFace: FaceLoader = (family, style, text) => callCommand<FaceData | null>('print_face', { family, style, text });

export function exportedMessage(path: string, missing: ExportedPage['missingPictures']): string {
  if (missing.length === 0) return `已导出 ${path}`;
  return `已导出 ${path}（${missing.length} 张图片未能嵌入：${missing.map((m) => m.reason).join('；')}）`;
}

// PDF is always printed in the light theme; HTML keeps the theme in use.
function themeFor(kind: ExportKind): string {
  return kind === 'pdf' ? 'light' : page().themeSelect.value;
}

let exporting = false;

export async function exportDocument(kind: ExportKind): Promise<void> {
  // One export at a time: a second press while the dialog is up would open another.
  if (exporting) return;
  exporting = true;
  try {
    storeSourceText();
    const doc = activeDocument();
    let built: ExportedPage;
    let path: string | null;
    try {
      built = await buildExportPage({
        markdown: doc.content,
        fileName: doc.title,
        styles: await exportStyles(themeFor(kind), kind === 'pdf' ? { markdown: doc.content, loadFace } : null),
        // A printed picture needs no more pixels than the page shows.
        loadPicture: kind === 'pdf' ? async (p) => fitPicture(await pictureAsData(p), PRINTED_TEXT_WIDTH) : pictureAsData,
        folder: doc.path === null ? null : folderOf(doc.path),
      });
      path = await callCommand<string | null>(kind === 'pdf' ? 'export_pdf' : 'export_html', {
        html: built.html,
        name: doc.title,
        near: doc.path,
      });
    } catch (error) {
      showStatus(EXPORT_FAILED + errorText(error));
      return;
    }
    if (typeof path !== 'string' || path === '') return;
    showStatus(exportedMessage(path, built.missingPictures));
  } finally {
    exporting = false;
  }
}
