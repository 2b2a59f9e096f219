// The outline: every heading line of the source text, and the jump to it. Each line's heading is
// kept, so an edit looks only at the lines it changed, and the list is re-created only when the
// headings it shows (levels and titles, in order) changed.
import { activeDocument } from '../workspace/document-list';
import { page } from '../workspace/page';
import { spliceItems } from './line-arrays';
import { LineTracker } from './line-changes';
import type { Text } from '@codemirror/state';
import { focusSource, scrollSourceTo, selectSource, sourceDoc, sourceText } from './source-text';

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
}

let outline: OutlineState | null = null;
// Each document's headings: showing a document again reads only the lines changed since.
let headingsOf = new WeakMap<object, OutlineLines>();

/** Where the `ordinal`-th heading is now: the list is not re-created when lines merely move. */
function headingLine(ordinal: number): number {
  const line = outline?.lines.lineOfHeading(ordinal) ?? -1;
  return line !== -1 ? line : (outlineEntries(sourceText())[ordinal]?.line ?? 0);
}

function renderList(list: HTMLElement, entries: readonly OutlineEntry[]): void {
  const items = entries.map((entry, ordinal) => {
    const item = document.createElement('li');
    item.className = `outline-item level-${entry.level}`;
    item.textContent = entry.title;
    item.title = entry.title;
    item.addEventListener('click', () => jumpToLine(headingLine(ordinal)));
    return item;
  });
  if (items.length === 0) {
    const empty = document.createElement('li');
    empty.className = 'side-empty';
    empty.textContent = '暂无标题';
    items.push(empty);
  }
  list.replaceChildren(...items);
}

export function refreshOutline(): void {
  const { outlineList } = page();
  const owner = activeDocument();
  let lines = headingsOf.get(owner);
  if (lines === undefined) {
    lines = new OutlineLines();
    headingsOf.set(owner, lines);
  }
  const changed = lines.update(sourceDoc());
  const state = outline;
  if (state === null || state.list !== outlineList || state.owner !== owner || changed) {
    outline = { list: outlineList, owner, lines };
    renderList(outlineList, lines.entries());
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

/** Caret to the start of the line, and the line to about the middle of the pane. */
export function jumpToLine(index: number): void {
  const offset = lineOffset(sourceText(), index);
  focusSource();
  selectSource(offset);
  scrollSourceTo(offset, true);
}
