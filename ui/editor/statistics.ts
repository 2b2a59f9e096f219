// The status statistics: lines, words and characters of the source text. The word count is kept
// per line (no word runs across a line break), so an edit recounts only the lines it changed.
import { activeDocument } from '../workspace/document-list';
import { showStatus } from '../workspace/status';
import { spliceItems } from './line-arrays';
import { LineTracker } from './line-changes';
import { gutterLineCount } from './source-pane';
import type { Text } from '@codemirror/state';
import { sourceDoc } from './source-text';

const HAN = /[\u3400-\u9fff\uf900-\ufaff]/g;
const LATIN_RUN = /[a-zA-Z0-9_'-]+/g;

/** Every Han character is a word; so is every run of ASCII letters, digits, "_", "'" and "-". */
export function countWords(text: string): number {
  const han = text.match(HAN)?.length ?? 0;
  const latin = text.replace(HAN, ' ').match(LATIN_RUN)?.length ?? 0;
  return han + latin;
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

let tally: WordTally | null = null;

export function refreshStatistics(): void {
  const doc = sourceDoc();
  tally ??= new WordTally();
  tally.update(doc);
  showStatus(formatStatistics(tally.lines, tally.words, doc.length, activeDocument().dirty));
}

/** Forgets the counts, so the next refresh counts the whole text. */
export function resetStatistics(): void {
  tally = null;
}
