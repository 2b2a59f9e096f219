// A block's element as the schema draws it, and a change of the block's attributes written into
// the element it has instead of a new one. Typing in a heading changes its id on every keystroke;
// drawing the heading anew each time lost the caret's text node, and putting the selection back
// into a long document cost the engine about 18 ms per key.
import { DOMSerializer, type Attrs, type DOMOutputSpec, type Node } from '@milkdown/prose/model';

type Drawn = { dom: HTMLElement; contentDOM?: HTMLElement };
// The editor passes the node's attributes as a fourth argument, which its types leave out: an
// array taken from them is refused as an element, so an attribute cannot smuggle markup in.
const renderSpec = DOMSerializer.renderSpec as (doc: Document, spec: DOMOutputSpec, xmlNS: string | null, attrs: Attrs) => Drawn;

/** The element and content hole the schema gives `node`, made as the editor would make them. */
export function drawnAsSchema(node: Node): Drawn {
  return renderSpec(document, node.type.spec.toDOM!(node), null, node.attrs);
}

// The editor's decorations may add classes and styles to the same element: those are left to it.
const LEFT_ALONE = new Set(['class', 'style']);

/**
 * Writes into `dom`, drawn for `from`, the attributes the schema gives `to`, when only attributes
 * of the outer element differ and the content sits right inside it; false when it must be drawn anew.
 */
export function patchMarkup(dom: HTMLElement, from: Node, to: Node): boolean {
  if (from.type !== to.type || !sameMarks(from, to)) return false;
  const before = drawnAsSchema(from);
  const after = drawnAsSchema(to);
  if (before.dom.localName !== after.dom.localName || before.contentDOM !== before.dom || after.contentDOM !== after.dom) return false;
  const changes: [string, string | null][] = [];
  for (const { name, value } of after.dom.attributes) if (before.dom.getAttribute(name) !== value) changes.push([name, value]);
  for (const { name } of before.dom.attributes) if (!after.dom.hasAttribute(name)) changes.push([name, null]);
  if (changes.some(([name]) => LEFT_ALONE.has(name))) return false;
  for (const [name, value] of changes) {
    if (value === null) dom.removeAttribute(name);
    else dom.setAttribute(name, value);
  }
  return true;
}

function sameMarks(a: Node, b: Node): boolean {
  return a.marks.length === b.marks.length && a.marks.every((mark, i) => mark.eq(b.marks[i]));
}
