// The exported page: the whole document rendered as the preview renders it, in one self-contained
// HTML file. Local pictures become data addresses; nothing in the file reaches outside it but the
// network pictures that the document itself names.
import { decodePercentEscapes } from '../markdown/local-images';
import { isRelativeAddress, resolveAgainst } from '../paths';
import { createMarkdownRenderer, type MarkdownRenderer } from '../markdown/renderer';

/** A picture as data, or a thrown error that says why it cannot be embedded. */
export type PictureLoader = (path: string) => Promise<string>;

export interface ExportInput {
  /** The document's whole Markdown text. */
  markdown: string;
  /** The document's title (its file name), the fallback for the page's title. */
  fileName: string;
  /** Every style the page needs, fonts included as data. */
  styles: string;
  loadPicture: PictureLoader;
  /** The folder of the document's file, against which relative picture addresses are taken; null when untitled. */
  folder: string | null;
}

export interface ExportedPage {
  html: string;
  /** The local pictures that could not be embedded, each with the reason. */
  missingPictures: { path: string; reason: string }[];
}

// Scripts never run in the file; styles and fonts are its own, pictures its own or the network's.
const CONTENT_POLICY =
  "default-src 'none'; style-src 'unsafe-inline'; font-src data:; img-src data: http: https:";

// Stands for a local picture in the rendered HTML until its data is known. Only characters that
// neither the renderer nor an attribute escapes, and that no text of the document can forge
// because it is followed by a random key.
const PLACEHOLDER_PREFIX = 'velumen-picture-';

let renderer: MarkdownRenderer | null = null;

export function escapeHtmlText(text: string): string {
  return text.replace(/[&<>"']/g, (c) => `&#${c.charCodeAt(0)};`);
}

/** The plain text of the first heading of the rendered HTML; a formula counts as its TeX source. */
export function firstHeadingText(renderedHtml: string): string | null {
  const holder = document.createElement('template');
  holder.innerHTML = renderedHtml;
  const heading = holder.content.querySelector('h1, h2, h3, h4, h5, h6');
  if (!heading) return null;
  for (const formula of Array.from(heading.querySelectorAll('.katex'))) {
    formula.replaceWith(formula.querySelector('annotation')?.textContent ?? '');
  }
  const text = (heading.textContent ?? '').replace(/\s+/g, ' ').trim();
  return text === '' ? null : text;
}

export function pageTitle(renderedHtml: string, fileName: string): string {
  return firstHeadingText(renderedHtml) ?? fileName;
}

const HEADING = /^H[1-6]$/;

/**
 * Each top-level heading, with the headings right after it, is held in one block with the block
 * that follows it, so that a printed page never ends on a heading: the engine keeps a block
 * whole across pages but does not keep a heading with what follows.
 */
export function keepHeadingsWithNext(renderedHtml: string): string {
  const holder = document.createElement('template');
  holder.innerHTML = renderedHtml;
  const top = holder.content;
  let child = top.firstElementChild;
  while (child) {
    if (!HEADING.test(child.tagName)) {
      child = child.nextElementSibling;
      continue;
    }
    const group = [child];
    let next = child.nextElementSibling;
    while (next && HEADING.test(next.tagName)) {
      group.push(next);
      next = next.nextElementSibling;
    }
    if (next) group.push(next);
    const keep = document.createElement('div');
    keep.className = 'keep-with-next';
    child.before(keep);
    keep.append(...group);
    child = keep.nextElementSibling;
  }
  return holder.innerHTML;
}

/** Why a relative picture address of an untitled document is left out: it names no file yet. */
export function unresolvedReason(address: string): string {
  return `相对地址 ${address} 无法解析：文档尚未保存到文件夹`;
}

const HTML_ESCAPES: Record<string, string> = { '&amp;': '&', '&lt;': '<', '&gt;': '>', '&quot;': '"' };

function randomKey(): string {
  const bytes = new Uint8Array(8);
  crypto.getRandomValues(bytes);
  return Array.from(bytes, (b) => b.toString(16).padStart(2, '0')).join('');
}

/** One picture of the page: a file to embed, or an address that names none. */
type Picture = { path: string } | { unresolved: string };

export async function buildExportPage(input: ExportInput): Promise<ExportedPage> {
  renderer ??= createMarkdownRenderer();
  const key = randomKey();
  const pictures: Picture[] = [];
  const placeholderOf = (picture: Picture) => `${PLACEHOLDER_PREFIX}${key}-${pictures.push(picture) - 1}`;
  const rendered = keepHeadingsWithNext(renderer.render(input.markdown, (path) => placeholderOf({ path })));
  // The renderer leaves relative addresses as written; the file, wherever it is saved, could
  // not find them. The renderer writes every picture as `<img src="…"`, escaped, first.
  const body = rendered.replace(/<img src="([^"]*)"/g, (tag, src: string) => {
    const address = decodePercentEscapes(src.replace(/&(?:amp|lt|gt|quot);/g, (e) => HTML_ESCAPES[e]));
    if (src.startsWith(PLACEHOLDER_PREFIX) || !isRelativeAddress(address)) return tag;
    const picture = input.folder === null ? { unresolved: address } : { path: resolveAgainst(input.folder, address) };
    return `<img src="${placeholderOf(picture)}"`;
  });

  const missingPictures: ExportedPage['missingPictures'] = [];
  // One read per distinct file, however often the document shows it; one report per address.
  const loads = new Map<string, Promise<string | null>>();
  const unresolved = new Set<string>();
  const data = await Promise.all(
    pictures.map((picture) => {
      if ('unresolved' in picture) {
        if (!unresolved.has(picture.unresolved)) missingPictures.push({ path: picture.unresolved, reason: unresolvedReason(picture.unresolved) });
        unresolved.add(picture.unresolved);
        return null;
      }
      const { path } = picture;
      let load = loads.get(path);
      if (!load) {
        load = input.loadPicture(path).then(
          (address) => address,
          (error: unknown) => {
            missingPictures.push({ path, reason: error instanceof Error ? error.message : String(error) });
            return null;
          },
        );
        loads.set(path, load);
      }
      return load;
    }),
  );
  const placeholder = new RegExp(`${PLACEHOLDER_PREFIX}${key}-(\\d+)`, 'g');
  // A picture that cannot be embedded keeps no address at all: the file must not reach out for it.
  const html = body.replace(placeholder, (_, index: string) => data[Number(index)] ?? '');

  const title = escapeHtmlText(pageTitle(body, input.fileName));
  const page = `<!DOCTYPE html>
<html lang="zh-CN">
<head>
<meta charset="UTF-8">
<meta http-equiv="Content-Security-Policy" content="${CONTENT_POLICY}">
<meta name="viewport" content="width=device-width, initial-scale=1">
<title>${title}</title>
<style>
${input.styles}
</style>
</head>
<body>
<article id="preview" class="markdown-body">
${html}</article>
</body>
</html>
`;
  return { html: page, missingPictures };
}
