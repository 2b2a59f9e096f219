// The status statistics: lines, words and characters of the source text.
import { activeDocument } from '../workspace/document-list';
import { page } from '../workspace/page';
import { showStatus } from '../workspace/status';
import { gutterLineCount } from './source-pane';

const HAN = /[\u3400-\u9fff\uf900-\ufaff]/g;
const LATIN_RUN = /[a-zA-Z0-9_'-]+/g;

/** Every Han character is a word; so is every run of ASCII letters, digits, "_", "'" and "-". */
export function countWords(text: string): number {
  const han = text.match(HAN)?.length ?? 0;
  const latin = text.replace(HAN, ' ').match(LATIN_RUN)?.length ?? 0;
  return han + latin;
}

export function statisticsLine(text: string, dirty: boolean): string {
  const lines = text === '' ? 0 : gutterLineCount(text);
  const line = `行 ${lines} · ${countWords(text)} 字 · ${text.length} 字符`;
  return dirty ? `${line} · 未保存` : line;
}

export function refreshStatistics(): void {
  showStatus(statisticsLine(page().source.value, activeDocument().dirty));
}
