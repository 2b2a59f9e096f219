// The exported page: the whole document rendered as the preview renders it, in one self-contained
// HTML file. Local pictures become data addresses; nothing in the file reaches outside it but the
// network pictures that the document itself names.
import { createMarkdownRenderer, type MarkdownRenderer } from '../render/markdown';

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

function randomKey(): string {
  const bytes = new Uint8Array(8);
  crypto.getRandomValues(bytes);
  return Array.from(bytes, (b) => b.toString(16).padStart(2, '0')).join('');
}

export async function buildExportPage(input: ExportInput): Promise<ExportedPage> {
  renderer ??= createMarkdownRenderer();
  const key = randomKey();
  const paths: string[] = [];
  const body = renderer.render(input.markdown, (path) => {
    paths.push(path);
    return `${PLACEHOLDER_PREFIX}${key}-${paths.length - 1}`;
  });

  const missingPictures: ExportedPage['missingPictures'] = [];
  // One read per distinct file, however often the document shows it.
  const loads = new Map<string, Promise<string | null>>();
  const data = await Promise.all(
    paths.map((path) => {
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
