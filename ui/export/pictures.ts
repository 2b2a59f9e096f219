// Pictures for a printed page: one wider than the page's text is drawn at that width, so that the
// PDF holds the pixels it shows and not a photograph's full size.

/** The size to draw a picture of `width` × `height` at, never wider than `maxWidth`. */
export function fittedSize(width: number, height: number, maxWidth: number): { width: number; height: number } {
  if (width <= maxWidth || width <= 0) return { width, height };
  return { width: maxWidth, height: Math.max(1, Math.round((height * maxWidth) / width)) };
}

/** A picture as data, drawn again at `maxWidth` when it is wider; vector pictures stay as they are. */
export async function fitPicture(data: string, maxWidth: number): Promise<string> {
  if (data.startsWith('data:image/svg')) return data;
  const image = new Image();
  image.src = data;
  try {
    await image.decode();
  } catch {
    // Not decodable here: the page shows it as the preview would.
    return data;
  }
  const size = fittedSize(image.naturalWidth, image.naturalHeight, maxWidth);
  if (size.width === image.naturalWidth) return data;
  const canvas = document.createElement('canvas');
  canvas.width = size.width;
  canvas.height = size.height;
  const context = canvas.getContext('2d');
  if (!context) return data;
  context.imageSmoothingQuality = 'high';
  context.drawImage(image, 0, 0, size.width, size.height);
  return canvas.toDataURL('image/png');
}
