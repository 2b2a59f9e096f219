// The picture a paste carries, as the surfaces read it from the paste event.

function pictureFile(data: DataTransfer): File | null {
  for (const file of Array.from(data.files)) if (file.type.startsWith('image/')) return file;
  for (const item of Array.from(data.items)) {
    if (item.kind !== 'file' || !item.type.startsWith('image/')) continue;
    const file = item.getAsFile();
    if (file) return file;
  }
  return null;
}

/** What a paste without text found on the clipboard: a picture, content it cannot read, or nothing. */
export type PastedContent = Blob | 'unreadable' | null;

/**
 * The first picture among the asynchronous clipboard's items that hold no text. The engine
 * reads pictures as PNG only: an item of another kind (a program that offers only JPEG) shows
 * there with no type at all.
 */
async function clipboardPicture(): Promise<PastedContent> {
  const items = await navigator.clipboard.read();
  for (const item of items) {
    const type = item.types.find((t) => t.startsWith('image/'));
    if (type !== undefined && !item.types.includes('text/plain')) return item.getType(type);
  }
  return items.some((item) => item.types.length === 0) ? 'unreadable' : null;
}

/**
 * The picture a paste carries, or null when it carries text, which then pastes as usual: a
 * spreadsheet's cells come with a picture of them. This engine gives the paste event no types
 * and no files from another program's clipboard, only the text through getData: a paste
 * without text reads the picture from the asynchronous clipboard instead, which it allows
 * during the paste. The promise gives null when there is nothing there either.
 */
export function pastedPicture(data: DataTransfer | null): Promise<PastedContent> | null {
  if (!data) return null;
  const file = pictureFile(data);
  if (file) return Promise.resolve(file);
  if (data.types.length > 0 || data.getData('text/plain') !== '' || data.getData('text/html') !== '') return null;
  if (typeof navigator.clipboard?.read !== 'function') return null;
  return clipboardPicture().catch(() => null);
}
