// The status statistics: lines, words and characters of the source text. The word count is kept
// per line (no word runs across a line break), so an edit recounts only the lines it changed.
import { surroundings } from './surroundings';
import { showStatus } from '../status';
import { spliceItems } from '../markdown/line-arrays';
import { LineTracker } from '../markdown/line-changes';
import { gutterLineCount } from './pane';
import type { Text } from '@codemirror/state';
import { sourceDoc } from './text';

/** Han characters, one word each: U+3400–U+9FFF and U+F900–U+FAFF. */
function isHan(code: number): boolean {
  return (code >= 0x3400 && code <= 0x9fff) || (code >= 0xf900 && code <= 0xfaff);
}

/** ASCII letters, digits, "_", "'" and "-": the code units of a Latin word. */
function isLatin(code: number): boolean {
  return (
    (code >= 0x61 && code <= 0x7a) || (code >= 0x41 && code <= 0x5a) || (code >= 0x30 && code <= 0x39) || code === 0x5f || code === 0x27 || code === 0x2d
  );
}

/** Every Han character is a word; so is every run of ASCII letters, digits, "_", "'" and "-". */
export function countWords(text: string): number {
  // One pass over the code units: a switch of tab or an opened file counts a whole document.
  let words = 0;
  let inLatin = false;
  for (let i = 0; i < text.length; i++) {
    const code = text.charCodeAt(i);
    if (isLatin(code)) {
      if (!inLatin) words++;
      inLatin = true;
    } else {
      if (isHan(code)) words++;
      inLatin = false;
    }
  }
  return words;
}

function formatStatistics(lines: number, words: number, characters: number, dirty: boolean): string {
  const line = `行 ${lines} · ${words} 字 · ${characters} 字符`;
  return dirty ? `${line} · 未保存` : line;
}

export function statisticsLine(text: string, dirty: boolean): string {
  return formatStatistics(text === '' ? 0 : gutterLineCount(text), countWords(text), text.length, dirty);
}

/** Each line's word count and their sum, following the text edit by edit. */
class WordTally {
  private readonly tracker = new LineTracker();
  private readonly perLine: number[] = [0];
  private sum = 0;

  get words(): number {
    return this.sum;
  }

  get lines(): number {
    return this.tracker.length === 0 ? 0 : this.tracker.lineCount;
  }

  update(next: Text): void {
    const change = this.tracker.update(next);
    if (change === null) return;
    const { from, oldTo, newTo } = change;
    for (let i = from; i < oldTo; i++) this.sum -= this.perLine[i];
    const counts: number[] = [];
    for (let i = from; i < newTo; i++) counts.push(countWords(this.tracker.line(i)));
    for (const count of counts) this.sum += count;
    spliceItems(this.perLine, from, oldTo - from, counts);
  }
}

// One tally per document: showing a document again recounts only what changed since it was shown.
let tallies = new WeakMap<object, WordTally>();

export function refreshStatistics(): void {
  const doc = sourceDoc();
  const owner = surroundings().shownDocument();
  let tally = tallies.get(owner);
  if (tally === undefined) {
    tally = new WordTally();
    tallies.set(owner, tally);
  }
  tally.update(doc);
  showStatus(formatStatistics(tally.lines, tally.words, doc.length, owner.dirty));
}

/** Forgets the counts, so the next refresh counts the whole text. */
export function resetStatistics(): void {
  tallies = new WeakMap();
}
