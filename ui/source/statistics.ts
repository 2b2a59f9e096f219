// The status statistics: lines, words and characters of the source text. The word count is kept
// per chunk of lines, so an edit recounts only the chunks it changed.
import { surroundings } from './surroundings';
import { showStatus } from '../status';
import { gutterLineCount } from './pane';
import { sourceDoc } from './text';
import { page } from '../page';
import { ChunkTree, SlicedWork } from './chunks';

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

// No word runs across a line break, so a chunk's count is the sum of its lines'.
const wordCounts = new ChunkTree<number>({
  leaf: (lines) => {
    let words = 0;
    for (const line of lines) words += countWords(line);
    return words;
  },
  branch: (children) => {
    let words = 0;
    for (const count of children) words += count;
    return words;
  },
});

const counting = new SlicedWork();

/**
 * Writes the counts of the source text to the status line. A text that is mostly new (put in,
 * pasted, opened) is counted in slices and its line written when the count is done, unless
 * another status message came meanwhile: that message stays until the next refresh.
 */
export function refreshStatistics(): void {
  const doc = sourceDoc();
  const owner = surroundings().shownDocument();
  const status = page().status;
  let asked: string | null = null;
  counting.start((deadline) => {
    const words = wordCounts.figure(doc, deadline);
    if (words === null) {
      asked ??= status.textContent;
      return false;
    }
    if (asked === null || status.textContent === asked) showStatus(formatStatistics(doc.length === 0 ? 0 : doc.lines, words, doc.length, owner.dirty));
    return true;
  });
}

/** Forgets the counts, so the next refresh counts the whole text. */
export function resetStatistics(): void {
  counting.cancel();
  wordCounts.clear();
}
