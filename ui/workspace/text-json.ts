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
