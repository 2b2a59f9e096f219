/** The text after the last "/" or "\" of a path; the whole path when it has neither. */
export function fileNameOf(path: string): string {
  const cut = Math.max(path.lastIndexOf('/'), path.lastIndexOf('\\'));
  return cut < 0 ? path : path.slice(cut + 1);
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
