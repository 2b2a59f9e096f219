/** The text after the last "/" or "\" of a path; the whole path when it has neither. */
export function fileNameOf(path: string): string {
  const cut = Math.max(path.lastIndexOf('/'), path.lastIndexOf('\\'));
  return cut < 0 ? path : path.slice(cut + 1);
}

/** The folder of a file's path: the text before its last "/" or "\\". */
export function folderOf(path: string): string {
  const cut = Math.max(path.lastIndexOf('/'), path.lastIndexOf('\\'));
  return cut <= 0 ? path.slice(0, cut + 1) : path.slice(0, cut);
}

/** A relative address taken against `folder`, its "." and ".." steps walked; never above the root. */
export function resolveAgainst(folder: string, relative: string): string {
  const separator = folder.includes('/') || !folder.includes('\\') ? '/' : '\\';
  const parts = folder.split(/[\\/]/);
  // A folder at the root ("/") leaves an empty last part, which the first step replaces.
  if (parts.length > 1 && parts[parts.length - 1] === '') parts.pop();
  for (const step of relative.split(/[\\/]/)) {
    if (step === '' || step === '.') continue;
    if (step === '..') {
      if (parts.length > 1) parts.pop();
    } else parts.push(step);
  }
  return parts.length === 1 ? parts[0] + separator : parts.join(separator);
}

// An address with a scheme (https:, data:), from the root or the network ("/", "//", "\\"),
// a drive path, or a mere fragment names no file beside the document.
const NOT_RELATIVE = /^(?:[a-zA-Z][a-zA-Z0-9+.-]*:|[\\/#?]|$)/;

/** True for an address taken from the document's folder, such as pics/a.png. */
export function isRelativeAddress(address: string): boolean {
  return !NOT_RELATIVE.test(address);
}

/**
 * The file a relative picture address names from `folder`: its query and fragment dropped and
 * its percent escapes decoded. Null for an address that is not relative, or without a folder.
 */
export function relativePicturePath(address: string, folder: string | null): string | null {
  if (folder === null || !isRelativeAddress(address)) return null;
  const file = address.replace(/[?#].*$/s, '');
  return file === '' ? null : resolveAgainst(folder, decodeEscapes(file));
}

function decodeEscapes(text: string): string {
  return text.replace(/(?:%[0-9A-Fa-f]{2})+/g, (run) => {
    try {
      return decodeURIComponent(run);
    } catch {
      return run;
    }
  });
}

/** The folder beside a document that keeps its pasted pictures: "notes.assets" for notes.md. */
export function assetsFolderName(documentPath: string): string {
  const name = fileNameOf(documentPath);
  const dot = name.lastIndexOf('.');
  return `${dot > 0 ? name.slice(0, dot) : name}.assets`;
}

// What a Markdown address may not hold as it is: white space, the brackets and angle brackets
// that end it, a backslash, and "%", "?" and "#", which would be read as escapes, query or fragment.
const ESCAPED_IN_ADDRESS = /[\s()<>[\]\\%?#]/gu;

/**
 * The relative address of a picture in the document's folder or below it, for a link in the
 * document's text: each step of the way kept as written but for the characters an address
 * cannot hold. Null for a picture anywhere else.
 */
export function relativeAddressOf(picturePath: string, documentPath: string): string | null {
  const folder = folderOf(documentPath);
  const prefix = /[\\/]$/.test(folder) ? folder : `${folder}/`;
  if (folder === '' || !picturePath.startsWith(prefix)) return null;
  const steps = picturePath.slice(prefix.length).split(/[\\/]/);
  if (steps.some((step) => step === '' || step === '.' || step === '..')) return null;
  return steps.map((step) => step.replace(ESCAPED_IN_ADDRESS, percentEscape)).join('/');
}

const utf8 = new TextEncoder();

function percentEscape(character: string): string {
  return Array.from(utf8.encode(character), (byte) => `%${byte.toString(16).toUpperCase().padStart(2, '0')}`).join('');
}

/**
 * The folder of a path for showing: "~" for the home folder and "~/…" under it, the folder as
 * it is elsewhere, "/" for a file at the root, and "" for a bare name.
 */
export function shownFolderOf(path: string, home: string | null): string {
  const cut = path.lastIndexOf('/');
  if (cut < 0) return '';
  const folder = cut === 0 ? '/' : path.slice(0, cut);
  const base = home && home !== '/' ? home.replace(/\/+$/, '') : null;
  if (base && folder === base) return '~';
  if (base && folder.startsWith(`${base}/`)) return `~${folder.slice(base.length)}`;
  return folder;
}
