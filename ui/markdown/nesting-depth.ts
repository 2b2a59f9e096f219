// How deeply a text nests quotations and list items, read off the start of each line without a
// parse: the rich-text editor takes time that grows much faster than the depth, and is not given
// a text nested deeper than it can show in good time.

/** The deepest nesting the rich-text editor is given; the preview's parser stops at the same depth. */
export const WYSIWYG_DEPTH_LIMIT = 100;

const SPACE = 0x20;
const TAB = 0x09;

/**
 * The most quotation and list markers any line begins with, each list level that a line's
 * indentation stands for counted too (a nested item is indented at least two columns further).
 */
export function nestingDepth(text: string): number {
  let deepest = 0;
  let at = 0;
  while (at <= text.length) {
    let end = text.indexOf('\n', at);
    if (end === -1) end = text.length;
    deepest = Math.max(deepest, lineDepth(text, at, end));
    at = end + 1;
  }
  return deepest;
}

function lineDepth(text: string, from: number, end: number): number {
  let depth = 0;
  let at = from;
  for (;;) {
    let columns = 0;
    while (at < end && (text.charCodeAt(at) === SPACE || text.charCodeAt(at) === TAB)) {
      columns += text.charCodeAt(at) === TAB ? 4 : 1;
      at++;
    }
    if (at >= end) return depth;
    const c = text[at];
    if (c === '>') {
      depth++;
      at++;
      continue;
    }
    const after = listMarkerEnd(text, at, end);
    if (after === -1) return depth;
    depth += 1 + Math.floor(columns / 2);
    at = after;
  }
}

/** Where a list marker at `at` ends (it must be followed by white space or the line's end); -1 when there is none. */
function listMarkerEnd(text: string, at: number, end: number): number {
  let next = at;
  const c = text[at];
  if (c === '-' || c === '*' || c === '+') next = at + 1;
  else {
    while (next < end && next - at < 9 && text[next] >= '0' && text[next] <= '9') next++;
    if (next === at || next >= end || (text[next] !== '.' && text[next] !== ')')) return -1;
    next++;
  }
  if (next < end && text.charCodeAt(next) !== SPACE && text.charCodeAt(next) !== TAB) return -1;
  return next;
}
