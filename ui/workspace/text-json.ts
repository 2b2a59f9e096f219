// A document's text as a JSON string literal, made from the editor's immutable line tree. Typing
// changes one leaf of that tree, so the escaped form of every other leaf is kept and reused: the
// tab cache then costs one concatenation per write instead of joining and escaping megabytes.
import type { Text } from '@codemirror/state';

// Leaves are shared between successive documents; the escaped text goes when the leaf does.
const escapedLeaves = new WeakMap<Text, string>();

function escapedLeaf(leaf: Text): string {
  let escaped = escapedLeaves.get(leaf);
  if (escaped === undefined) {
    const literal = JSON.stringify(leaf.toString());
    escaped = literal.slice(1, -1);
    escapedLeaves.set(leaf, escaped);
  }
  return escaped;
}

function collectLeaves(node: Text, into: string[]): void {
  if (node.children === null) into.push(escapedLeaf(node));
  // Children are separated by line breaks, and a leaf holds whole lines.
  else for (const child of node.children) collectLeaves(child, into);
}

/** Exactly `JSON.stringify(text.toString())`. */
export function jsonOfText(text: Text): string {
  const parts: string[] = [];
  collectLeaves(text, parts);
  return `"${parts.join('\\n')}"`;
}

/**
 * Escapes the leaves of `text` not escaped yet while `more()` allows, so that a later
 * `jsonOfText` only joins them; true once every leaf is escaped.
 */
export function escapeAhead(text: Text, more: () => boolean): boolean {
  const stack: Text[] = [text];
  for (let node = stack.pop(); node !== undefined; node = stack.pop()) {
    if (node.children !== null) {
      for (let i = node.children.length - 1; i >= 0; i--) stack.push(node.children[i]);
    } else if (!escapedLeaves.has(node)) {
      if (!more()) return false;
      escapedLeaf(node);
    }
  }
  return true;
}
