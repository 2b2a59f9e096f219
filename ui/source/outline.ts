// The outline: every heading line of the source text, and the jump to it. Each line's heading is
// kept, so an edit looks only at the lines it changed, and only the items of headings that changed
// (levels and titles, in order) are replaced: a long document has a thousand headings or more, and
// laying out its whole list again made each keystroke in a heading more than twice as slow.
import { surroundings } from './surroundings';
import { page } from '../page';
import { spliceItems } from '../markdown/line-arrays';
import { LineTracker } from '../markdown/line-changes';
import type { Text } from '@codemirror/state';
import { focusSource, scrollSourceToTop, selectSource, sourceDoc, sourceText } from './text';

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

function sameHeadings(a: readonly (Heading | null)[], b: readonly (Heading | null)[]): boolean {
  const shownA = a.filter((h) => h !== null);
  const shownB = b.filter((h) => h !== null);
  return shownA.length === shownB.length && shownA.every((h, i) => h.level === shownB[i].level && h.title === shownB[i].title);
}

/** Each line's heading or null, following the text edit by edit. */
class OutlineLines {
  private readonly tracker = new LineTracker();
  private readonly headings: (Heading | null)[] = [null];

  /** Follows the text to `next`; whether the shown headings changed. */
  update(next: Text): boolean {
    const change = this.tracker.update(next);
    if (change === null) return false;
    const { from, oldTo, newTo } = change;
    const fresh: (Heading | null)[] = [];
    for (let i = from; i < newTo; i++) fresh.push(headingOf(this.tracker.line(i)));
    const changed = !sameHeadings(this.headings.slice(from, oldTo), fresh);
    spliceItems(this.headings, from, oldTo - from, fresh);
    return changed;
  }

  entries(): OutlineEntry[] {
    const entries: OutlineEntry[] = [];
    this.headings.forEach((heading, line) => {
      if (heading) entries.push({ ...heading, line });
    });
    return entries;
  }

  /** The line of the `ordinal`-th heading (from 0), or -1 when there are fewer. */
  lineOfHeading(ordinal: number): number {
    let seen = 0;
    for (let line = 0; line < this.headings.length; line++) {
      if (this.headings[line] !== null && seen++ === ordinal) return line;
    }
    return -1;
  }
}

interface OutlineState {
  list: HTMLElement;
  /** The document whose headings the list shows. */
  owner: object;
  lines: OutlineLines;
  /** The headings the list's items show, in order. */
  shown: Heading[];
}

let outline: OutlineState | null = null;
// Each document's headings: showing a document again reads only the lines changed since.
let headingsOf = new WeakMap<object, OutlineLines>();

/** Where the `ordinal`-th heading is now: the list is not re-created when lines merely move. */
function headingLine(ordinal: number): number {
  const line = outline?.lines.lineOfHeading(ordinal) ?? -1;
  return line !== -1 ? line : (outlineEntries(sourceText())[ordinal]?.line ?? 0);
}

function outlineItem(heading: Heading): HTMLElement {
  const item = document.createElement('li');
  item.className = `outline-item level-${heading.level}`;
  item.textContent = heading.title;
  item.title = heading.title;
  return item;
}

const sameHeading = (a: Heading, b: Heading) => a.level === b.level && a.title === b.title;

// One listener per list: an item's position is its heading's ordinal, so items need no
// listener of their own and stay valid when items before them are replaced.
const listening = new WeakSet<HTMLElement>();

function listenForJumps(list: HTMLElement): void {
  if (listening.has(list)) return;
  listening.add(list);
  list.addEventListener('click', (event) => {
    const item = (event.target as Element | null)?.closest('.outline-item');
    if (!item || item.parentElement !== list) return;
    const ordinal = Array.prototype.indexOf.call(list.children, item);
    const line = headingLine(ordinal);
    // The source pane is hidden while the rich-text editor shows the document.
    if (!surroundings().richTextActive()) jumpToLine(line);
    surroundings().headingChosen(ordinal, line);
  });
}

/** Makes `list` show `headings`, replacing only the items between the unchanged start and end. */
function renderList(list: HTMLElement, headings: readonly Heading[], shown: readonly Heading[] | null): void {
  listenForJumps(list);
  if (headings.length === 0) {
    const empty = document.createElement('li');
    empty.className = 'side-empty';
    empty.textContent = '暂无标题';
    list.replaceChildren(empty);
    return;
  }
  if (shown === null || shown.length === 0 || list.children.length !== shown.length) {
    list.replaceChildren(fragmentOf(headings.map(outlineItem)));
    return;
  }
  const common = Math.min(shown.length, headings.length);
  let prefix = 0;
  while (prefix < common && sameHeading(shown[prefix], headings[prefix])) prefix++;
  let suffix = 0;
  while (suffix < common - prefix && sameHeading(shown[shown.length - 1 - suffix], headings[headings.length - 1 - suffix])) suffix++;
  for (let i = shown.length - suffix - 1; i >= prefix; i--) list.children[i].remove();
  const fresh = headings.slice(prefix, headings.length - suffix).map(outlineItem);
  list.insertBefore(fragmentOf(fresh), list.children[prefix] ?? null);
}

// Appended one by one: a spread of a hundred thousand items would overflow the engine's stack.
function fragmentOf(items: readonly HTMLElement[]): DocumentFragment {
  const fragment = document.createDocumentFragment();
  for (const item of items) fragment.appendChild(item);
  return fragment;
}

export function refreshOutline(): void {
  const { outlineList } = page();
  const owner = surroundings().shownDocument();
  let lines = headingsOf.get(owner);
  if (lines === undefined) {
    lines = new OutlineLines();
    headingsOf.set(owner, lines);
  }
  const changed = lines.update(sourceDoc());
  const state = outline;
  if (state === null || state.list !== outlineList || state.owner !== owner || changed) {
    const shown = lines.entries().map(({ level, title }) => ({ level, title }));
    // Items of the same list may stay, whichever document they were made for.
    renderList(outlineList, shown, state?.list === outlineList ? state.shown : null);
    outline = { list: outlineList, owner, lines, shown };
  }
}

/** Forgets the headings, so the next refresh reads the whole text and re-creates the list. */
export function resetOutline(): void {
  outline = null;
  headingsOf = new WeakMap();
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
  const offset = lineOffset(sourceText(), index);
  focusSource();
  selectSource(offset);
  scrollSourceToTop(offset);
}
