// Pictures pasted into either surface: kept as PNG files beside the document (the host writes
// them into "<name>.assets/"), linked by a relative address. An untitled document is saved first,
// since the picture's place and its link follow from the document's file.
import { callCommand, errorText } from '../host';
import { relativeAddressOf } from '../paths';
import { showStatus } from '../status';
import { activeDocument } from './document-list';
import { save } from './open-save';

export const PASTE_FAILED = '粘贴图片失败：';
export const NOT_SAVED = '未粘贴图片：文档尚未保存，图片要存放在文档旁边，请先选择文档的保存位置';
export const UNREADABLE = '未粘贴图片：剪贴板中的图片无法读取';
export const UNREADABLE_KIND = '未粘贴：剪贴板中的内容无法读取，这里只能粘贴文字和 PNG 图片';
export const SWITCHED = '图片已保存，但文档已切换，未插入链接：';

export function pastedMessage(path: string): string {
  return `已粘贴图片 ${path}`;
}

/** The picture as PNG: taken as it is when it already is one, else drawn anew; null when it cannot be read. */
export async function asPng(picture: Blob): Promise<Blob | null> {
  if (picture.type === 'image/png') return picture;
  try {
    const bitmap = await createImageBitmap(picture);
    const canvas = document.createElement('canvas');
    canvas.width = bitmap.width;
    canvas.height = bitmap.height;
    canvas.getContext('2d')!.drawImage(bitmap, 0, 0);
    bitmap.close();
    return await new Promise<Blob | null>((resolve) => canvas.toBlob(resolve, 'image/png'));
  } catch {
    return null;
  }
}

/** The bytes as Base64, as they travel to the host. */
export function base64Of(bytes: Blob): Promise<string> {
  return new Promise((resolve, reject) => {
    const reader = new FileReader();
    reader.onload = () => {
      const url = String(reader.result);
      resolve(url.slice(url.indexOf(',') + 1));
    };
    reader.onerror = () => reject(reader.error ?? new Error('read failed'));
    reader.readAsDataURL(bytes);
  });
}

/**
 * Keeps a pasted picture beside the active document and has `link` insert its address, unless
 * another document is shown by then; the status line says what came of it.
 */
export async function storePastedPicture(picture: Blob | 'unreadable', link: (address: string) => void): Promise<void> {
  if (picture === 'unreadable') {
    showStatus(UNREADABLE_KIND);
    return;
  }
  const doc = activeDocument();
  if (doc.path === null) {
    const outcome = await save();
    // A failed save has said why already.
    if (outcome === 'cancelled') showStatus(NOT_SAVED);
    if (doc.path === null) return;
  }
  const documentPath = doc.path;
  const png = await asPng(picture);
  if (png === null) {
    showStatus(UNREADABLE);
    return;
  }
  let written: string;
  try {
    written = await callCommand<string>('save_picture', { document: documentPath, content: await base64Of(png) }, 'content');
  } catch (error) {
    showStatus(PASTE_FAILED + errorText(error));
    return;
  }
  if (activeDocument() !== doc) {
    showStatus(SWITCHED + written);
    return;
  }
  // The host writes into the document's own assets folder, so the address is relative.
  link(relativeAddressOf(written, documentPath) ?? written);
  // After the link: the edit's statistics would replace the message.
  showStatus(pastedMessage(written));
}
