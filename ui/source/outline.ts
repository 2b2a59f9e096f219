// The outline: every heading line of the source text, and the jump to it. The headings are kept
// per chunk of lines, so an edit reads only the chunks it changed; the list draws only the items
// near its view (fifty thousand items took seconds to lay out), and of those replaces only the ones
// whose heading changed.
import { surroundings } from './surroundings';
import { page } from '../page';
import type { Text } from '@codemirror/state';
import { ChunkTree, SlicedWork } from './chunks';
import { focusSource, scrollSourceToTop, selectSource, sourceDoc } from './text';

export interface OutlineEntry {
  level: number;
  title: string;
  /** Zero-based index of the heading's source line. */
  line: number;
}

interface Heading {
  level: number;
  title: string;
}

const HEADING = /^(#{1,6})\s+(.+)$/;

function headingOf(line: string): Heading | null {
  if (line.charCodeAt(0) !== 0x23) return null;
  const match = HEADING.exec(line);
  return match ? { level: match[1].length, title: match[2].trim() } : null;
}

/** Heading lines in order; fenced code is not skipped, unlike the source pane's colours. */
export function outlineEntries(text: string): OutlineEntry[] {
  const entries: OutlineEntry[] = [];
  text.split('\n').forEach((line, index) => {
    const heading = headingOf(line);
    if (heading) entries.push({ ...heading, line: index });
  });
  return entries;
}

/** The headings of a chunk of lines, or only how many a node holds above the chunks. */
interface ChunkHeadings {
  count: number;
  /** A chunk's headings, their lines counted from the chunk's first; null for a node above chunks. */
  entries: OutlineEntry[] | null;
}

const headingTree = new ChunkTree<ChunkHeadings>({
  leaf: (lines) => {
    const entries: OutlineEntry[] = [];
    lines.forEach((line, index) => {
      const heading = headingOf(line);
      if (heading) entries.push({ ...heading, line: index });
    });
    return { count: entries.length, entries };
  },
  branch: (children) => {
    let count = 0;
    for (const child of children) count += child.count;
    return { count, entries: null };
  },
});

/** The headings of `doc` (known to the tree) with ordinals `first` up to `last`, lines counted from the text's start. */
function headingsIn(doc: Text, first: number, last: number): OutlineEntry[] {
  const found: OutlineEntry[] = [];
  const visit = (node: Text, ordinal: number, line: number) => {
    const figure = headingTree.known(node)!;
    if (figure.entries !== null) {
      for (let i = Math.max(0, first - ordinal); i < figure.count && ordinal + i < last; i++) {
        const entry = figure.entries[i];
        found.push({ ...entry, line: line + entry.line });
      }
      return;
    }
    for (const child of node.children!) {
      if (ordinal >= last) return;
      const count = headingTree.known(child)!.count;
      if (ordinal + count > first) visit(child, ordinal, line);
      ordinal += count;
      line += child.lines;
    }
  };
  visit(doc, 0, 0);
  return found;
}

function headingCount(doc: Text): number {
  return headingTree.known(doc)!.count;
}

// Up to this many items the list holds every heading; a longer one holds only those near its view.
const WHOLE_LIST = 300;
// Items drawn beyond each edge of the view, so a scroll by a few lines shows drawn items at once.
const OVERSCAN = 30;
// Drawn when the list's view cannot be measured (hidden), until it can.
const UNMEASURED_WINDOW = 100;

interface OutlineState {
  list: HTMLElement;
  /** The document whose headings the list shows; null once they were forgotten. */
  doc: Text | null;
  count: number;
  /** The ordinal of the list's first item. */
  first: number;
  /** The headings its items show, in order; null when they must be made anew. */
  shown: Heading[] | null;
  /** The item height the room of the items not drawn was reckoned with. */
  rowHeight: number;
}

let outline: OutlineState | null = null;
const building = new SlicedWork();
/** The height of one item in pixels, once measured. */
let itemHeight = 0;
/** How many items fill the list's view, once measured. */
let itemsInView = 0;

function outlineItem(heading: Heading): HTMLElement {
  const item = document.createElement('li');
  item.className = `outline-item level-${heading.level}`;
  item.textContent = heading.title;
  item.title = heading.title;
  return item;
}

const sameHeading = (a: Heading, b: Heading) => a.level === b.level && a.title === b.title;

/** The ordinals the list draws, first up to last, for a list scrolled so that `top` is the first pixel in view. */
function listWindow(count: number, top: number, rowHeight: number, rows: number): { first: number; last: number } {
  if (count <= WHOLE_LIST) return { first: 0, last: count };
  if (rowHeight <= 0 || rows <= 0) return { first: 0, last: Math.min(count, UNMEASURED_WINDOW) };
  const last = Math.min(count, Math.ceil((top + rows * rowHeight) / rowHeight) + OVERSCAN);
  const first = Math.max(0, Math.min(Math.floor(top / rowHeight), count - rows) - OVERSCAN);
  return { first, last: Math.max(last, first) };
}

/** Where the `ordinal`-th heading of the shown outline is; the list may show a text the pane has since left. */
function headingLine(ordinal: number): number {
  const doc = outline?.doc ?? sourceDoc();
  headingTree.figure(doc);
  return headingsIn(doc, ordinal, ordinal + 1)[0]?.line ?? 0;
}

// One listener per list: an item's ordinal is the list's first ordinal and its place among the
// items, so items need no listener of their own and stay valid when items before them are replaced.
const listening = new WeakSet<HTMLElement>();

function listenForJumps(list: HTMLElement): void {
  if (listening.has(list)) return;
  listening.add(list);
  list.addEventListener('click', (event) => {
    const item = (event.target as Element | null)?.closest('.outline-item');
    if (!item || item.parentElement !== list) return;
    const ordinal = (outline?.list === list ? outline.first : 0) + Array.prototype.indexOf.call(list.children, item);
    const line = headingLine(ordinal);
    // The source pane is hidden while the rich-text editor shows the document.
    if (!surroundings().richTextActive()) jumpToLine(line);
    surroundings().headingChosen(ordinal, line);
  });
  const panel = list.parentElement;
  if (panel === null) return;
  panel.addEventListener('scroll', () => followView(list));
  // Shown again, or resized: the number of items in view changes.
  if (typeof ResizeObserver !== 'undefined') new ResizeObserver(() => followView(list)).observe(panel);
}

/** Measures the list's view and draws the items it now needs. */
function followView(list: HTMLElement): void {
  const state = outline;
  const panel = list.parentElement;
  if (state === null || state.list !== list || state.doc === null || panel === null || state.count <= WHOLE_LIST) return;
  const item = list.querySelector('.outline-item');
  const height = item?.getBoundingClientRect().height ?? 0;
  if (height > 0) itemHeight = height;
  itemsInView = itemHeight > 0 ? Math.ceil(panel.clientHeight / itemHeight) : 0;
  const top = panel.getBoundingClientRect().top - list.getBoundingClientRect().top;
  const { first, last } = listWindow(state.count, top, itemHeight, itemsInView);
  if (first !== state.first || last !== state.first + (state.shown?.length ?? 0) || state.rowHeight !== itemHeight) drawWindow(state, first, last);
}

/** Makes the list show headings `first` up to `last` of its document, replacing only the items that differ. */
function drawWindow(state: OutlineState, first: number, last: number): void {
  const { list } = state;
  const headings: Heading[] = headingsIn(state.doc!, first, last).map(({ level, title }) => ({ level, title }));
  const shown = state.shown;
  if (headings.length === 0) {
    const empty = document.createElement('li');
    empty.className = 'side-empty';
    empty.textContent = '暂无标题';
    list.replaceChildren(empty);
  } else if (shown === null || shown.length === 0 || list.children.length !== shown.length) {
    list.replaceChildren(fragmentOf(headings.map(outlineItem)));
  } else {
    const common = Math.min(shown.length, headings.length);
    let prefix = 0;
    while (prefix < common && sameHeading(shown[prefix], headings[prefix])) prefix++;
    let suffix = 0;
    while (suffix < common - prefix && sameHeading(shown[shown.length - 1 - suffix], headings[headings.length - 1 - suffix])) suffix++;
    for (let i = shown.length - suffix - 1; i >= prefix; i--) list.children[i].remove();
    const fresh = headings.slice(prefix, headings.length - suffix).map(outlineItem);
    list.insertBefore(fragmentOf(fresh), list.children[prefix] ?? null);
  }
  // The items not drawn keep their room, so the scroll bar and the place in the list stay true.
  const windowed = state.count > WHOLE_LIST;
  setStyle(list, 'paddingTop', windowed ? `${first * itemHeight}px` : '');
  setStyle(list, 'paddingBottom', windowed ? `${(state.count - first - headings.length) * itemHeight}px` : '');
  state.first = first;
  state.shown = headings;
  state.rowHeight = itemHeight;
}

// Written only when it differs: an edit that leaves the outline alone restyles nothing.
function setStyle(element: HTMLElement, property: 'paddingTop' | 'paddingBottom', value: string): void {
  if (element.style[property] !== value) element.style[property] = value;
}

/** Shows the headings of `doc`, known to the tree, keeping the list's place. */
function showHeadings(list: HTMLElement, doc: Text): void {
  listenForJumps(list);
  const kept = outline?.list === list ? outline : null;
  const state: OutlineState = { list, doc, count: headingCount(doc), first: kept?.first ?? 0, shown: kept?.shown ?? null, rowHeight: kept?.rowHeight ?? 0 };
  outline = state;
  if (state.count <= WHOLE_LIST) {
    drawWindow(state, 0, state.count);
    return;
  }
  // An edit keeps the window the list's view last needed, without measuring anything.
  const size = kept !== null && kept.count > WHOLE_LIST && kept.shown !== null ? kept.shown.length : 0;
  if (size === 0) {
    drawWindow(state, 0, Math.min(state.count, UNMEASURED_WINDOW));
    followView(list);
    return;
  }
  const first = Math.max(0, Math.min(state.first, state.count - size));
  drawWindow(state, first, Math.min(state.count, first + size));
}

// Appended one by one: a spread of a hundred thousand items would overflow the engine's stack.
function fragmentOf(items: readonly HTMLElement[]): DocumentFragment {
  const fragment = document.createDocumentFragment();
  for (const item of items) fragment.appendChild(item);
  return fragment;
}

/**
 * Brings the outline up to the source text. A text that is mostly new is read in slices; the
 * list shows the headings it had until the reading is done.
 */
export function refreshOutline(): void {
  const { outlineList } = page();
  const doc = sourceDoc();
  building.start((deadline) => {
    if (headingTree.figure(doc, deadline) === null) return false;
    const state = outline;
    if (state === null || state.list !== outlineList || state.doc !== doc) showHeadings(outlineList, doc);
    return true;
  });
}

/** Forgets the headings, so the next refresh reads the whole text and re-creates the list. */
export function resetOutline(): void {
  building.cancel();
  headingTree.clear();
  if (outline !== null) {
    outline.doc = null;
    outline.shown = null;
  }
}

/** Where line `index` starts in the text. */
export function lineOffset(text: string, index: number): number {
  let offset = 0;
  for (let i = 0; i < index; i++) {
    const lf = text.indexOf('\n', offset);
    if (lf === -1) return text.length;
    offset = lf + 1;
  }
  return offset;
}

/** Caret to the start of the line, and the line to the top of the pane, as every surface shows a chosen heading. */
export function jumpToLine(index: number): void {
  const doc = sourceDoc();
  const offset = index >= doc.lines ? doc.length : doc.line(index + 1).from;
  focusSource();
  selectSource(offset);
  scrollSourceToTop(offset);
}
