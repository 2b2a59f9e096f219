// Seeded random edits of a text, for checking that a view patched edit by edit equals the same
// view rebuilt from scratch.

/** A small deterministic generator (mulberry32), so a failing case can be replayed. */
export function seededRandom(seed: number): () => number {
  let state = seed >>> 0;
  return () => {
    state = (state + 0x6d2b79f5) >>> 0;
    let t = state;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
}

export interface Edit {
  start: number;
  end: number;
  insert: string;
}

/**
 * Typing, deleting, line breaks, pasting a piece of the corpus, and the markers that change
 * what the following lines mean (fences, formula blocks, list and quote markers, underlines).
 */
export function randomEdit(text: string, random: () => number, pieces: readonly string[]): Edit {
  const at = Math.floor(random() * (text.length + 1));
  const pick = <T>(items: readonly T[]) => items[Math.floor(random() * items.length)];
  const kind = random();
  if (kind < 0.3) return { start: at, end: at, insert: pick(['a', ' ', '中', '*', '`', '$', '|', '#', '-', '>', '[', ']']) };
  if (kind < 0.45) return { start: at, end: Math.min(text.length, at + 1 + Math.floor(random() * 3)), insert: '' };
  if (kind < 0.55) return { start: at, end: at, insert: '\n' };
  if (kind < 0.65) {
    const lineStart = text.lastIndexOf('\n', at - 1) + 1;
    return { start: lineStart, end: lineStart, insert: pick(['```\n', '```', '$$\n', '$$', '- ', '> ', '1. ', '# ', '    ', '---\n', '===\n', '| a | b |\n|---|---|\n']) };
  }
  if (kind < 0.75) {
    const lineStart = text.lastIndexOf('\n', at - 1) + 1;
    const lineEnd = text.indexOf('\n', at);
    return { start: lineStart, end: lineEnd === -1 ? text.length : lineEnd + 1, insert: '' };
  }
  if (kind < 0.9) return { start: at, end: at, insert: pick(pieces) };
  return { start: at, end: Math.min(text.length, at + Math.floor(random() * 200)), insert: pick(pieces) };
}

export function applyEdit(text: string, edit: Edit): string {
  return text.slice(0, edit.start) + edit.insert + text.slice(edit.end);
}
