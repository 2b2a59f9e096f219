// Runs of Chinese, Japanese and Korean text, which the engine's English checker would take
// word by word for typos: both editing surfaces keep them out of its reach.

/** Han, kana, Hangul, and the CJK and full-width punctuation between them. */
export const CJK_RUN = /[\p{Script=Han}\p{Script=Hiragana}\p{Script=Katakana}\p{Script=Hangul}\u3000-\u303f\uff00-\uffef]+/gu;

/** Where each run starts and ends in `text`. */
export function cjkRuns(text: string): [number, number][] {
  const runs: [number, number][] = [];
  for (const match of text.matchAll(CJK_RUN)) runs.push([match.index, match.index + match[0].length]);
  return runs;
}
