// One file, one tab: two paths name the same file when the host resolves them (".", "..",
// symbolic links) to the same path. A second tab of a file would autosave over the first's edits.
import { callCommand } from '../host';
import { documentList, type Document } from './document-list';

/** The path as the host resolves it; the path itself when the host cannot. */
export async function resolvedPath(path: string): Promise<string> {
  try {
    const resolved = await callCommand<unknown>('resolve_path', { path });
    return typeof resolved === 'string' && resolved !== '' ? resolved : path;
  } catch {
    return path;
  }
}

// Each document's path as last resolved, for the path it had then.
const resolvedOf = new WeakMap<Document, { path: string; resolved: Promise<string> }>();

function resolvedPathOf(doc: Document, path: string): Promise<string> {
  const known = resolvedOf.get(doc);
  if (known?.path === path) return known.resolved;
  const resolved = resolvedPath(path);
  resolvedOf.set(doc, { path, resolved });
  return resolved;
}

/** Remembers what a document's new path resolves to, when the caller already asked. */
export function noteResolvedPath(doc: Document, path: string, resolved: string): void {
  resolvedOf.set(doc, { path, resolved: Promise.resolve(resolved) });
}

/** The open document of the file that `resolved` (a path the host resolved) names, if any. */
export async function documentOfFile(resolved: string): Promise<Document | undefined> {
  const docs = documentList().filter((doc): doc is Document & { path: string } => doc.path !== null);
  const paths = await Promise.all(docs.map((doc) => resolvedPathOf(doc, doc.path)));
  // The list may have changed while the host answered: only a document still open counts.
  return docs.find((doc, i) => paths[i] === resolved && doc.path !== null && documentList().includes(doc));
}
