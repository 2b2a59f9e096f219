// The outline: every heading line of the source text, and the jump to it.
import { page } from '../workspace/page';
import { editorLineHeight } from './source-pane';

export interface OutlineEntry {
  level: number;
  title: string;
  /** Zero-based index of the heading's source line. */
  line: number;
}

const HEADING = /^(#{1,6})\s+(.+)$/;

/** Heading lines in order; fenced code is not skipped, unlike the overlay. */
export function outlineEntries(text: string): OutlineEntry[] {
  const entries: OutlineEntry[] = [];
  text.split('\n').forEach((line, index) => {
    const match = HEADING.exec(line);
    if (match) entries.push({ level: match[1].length, title: match[2].trim(), line: index });
  });
  return entries;
}

export function refreshOutline(): void {
  const { source, outlineList } = page();
  const items = outlineEntries(source.value).map((entry) => {
    const item = document.createElement('li');
    item.className = `outline-item level-${entry.level}`;
    item.textContent = entry.title;
    item.title = entry.title;
    item.addEventListener('click', () => jumpToLine(entry.line));
    return item;
  });
  if (items.length === 0) {
    const empty = document.createElement('li');
    empty.className = 'side-empty';
    empty.textContent = '暂无标题';
    items.push(empty);
  }
  outlineList.replaceChildren(...items);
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
  const { source } = page();
  const offset = lineOffset(source.value, index);
  source.focus();
  source.setSelectionRange(offset, offset);
  source.scrollTop = Math.max(0, index * editorLineHeight() - source.clientHeight / 2);
}
