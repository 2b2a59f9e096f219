// Links clicked in the preview. The window never leaves its page: a link to a Markdown file opens
// that file in a tab, as the open dialog would; web and mail links are left to the host, which
// hands them to the system's browser; anchors keep their jump; every other link does nothing.
import { decodePercentEscapes } from '../markdown/local-images';
import { activeDocument } from './document-list';
import { openByPath } from './open-save';
import { page } from '../page';

// The extensions the open dialog offers.
const MARKDOWN_FILE = /\.(md|markdown|txt)$/i;
const SCHEME = /^[a-zA-Z][a-zA-Z0-9+.-]*:/;
const DRIVE_PATH = /^[a-zA-Z]:[\\/]/;
const LEFT_TO_THE_HOST = /^(https?|mailto):/i;

interface Folder {
  /** "" for the root "/", or a drive such as "C:". */
  root: string;
  names: string[];
}

/** The folder of a file's absolute path; null for a path that names no folder. */
function folderOf(path: string): Folder | null {
  const drive = DRIVE_PATH.test(path);
  const parts = path.split(drive ? /[\\/]/ : '/');
  if (parts.length < 2 || (!drive && parts[0] !== '')) return null;
  return { root: parts[0], names: parts.slice(1, -1) };
}

/** Names walked from `names`: "." and empty names stay put, ".." goes up but never above the root. */
function walk(names: string[], steps: string[]): string[] {
  const out = [...names];
  for (const step of steps) {
    if (step === '' || step === '.') continue;
    if (step === '..') out.pop();
    else out.push(step);
  }
  return out;
}

/**
 * The file a preview link names when it is a Markdown file: a relative address resolved against
 * the folder of the document's file (null when the document has none), or an absolute path as
 * it stands. Null for anything else: a web address, another scheme, an anchor, another kind of
 * file. The address is the renderer's, percent-encoded; its escapes are decoded into the path,
 * so an encoded "/" or ".." can never reach outside what the segments around it say.
 */
export function linkedMarkdownPath(href: string, documentPath: string | null): string | null {
  const address = href.replace(/[?#][\s\S]*$/, '');
  if (address === '' || address.startsWith('//')) return null;
  const absolute = DRIVE_PATH.test(address) || address.startsWith('/');
  if (!absolute && SCHEME.test(address)) return null;
  const steps = address.split(/[\\/]/).map(decodePercentEscapes);
  const name = steps[steps.length - 1];
  if (!MARKDOWN_FILE.test(name) || steps.some((step) => step.includes('\0') || /[\\/]/.test(step))) return null;
  const base = absolute
    ? { root: DRIVE_PATH.test(address) ? steps.shift()! : '', names: [] }
    : documentPath === null
      ? null
      : folderOf(documentPath);
  if (base === null) return null;
  const names = walk(base.names, steps);
  return names.length === 0 ? null : `${base.root}/${names.join('/')}`;
}

/** The preview's click handler. */
export function followPreviewLink(event: Event): void {
  const link = event.target instanceof Element ? event.target.closest('a') : null;
  if (link === null || !page().preview.contains(link)) return;
  const href = link.getAttribute('href');
  if (href === null || href.startsWith('#') || LEFT_TO_THE_HOST.test(href)) return;
  event.preventDefault();
  const path = linkedMarkdownPath(href, activeDocument().path);
  if (path !== null) void openByPath(path);
}
