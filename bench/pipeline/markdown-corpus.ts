// Real Markdown nobody here wrote, read at run time: every Markdown file the installed npm
// packages bring, the CommonMark specification and its examples, and long concatenations of them.
import { readdirSync, readFileSync, statSync } from 'node:fs';
import { createRequire } from 'node:module';
import path from 'node:path';

export interface CorpusDocument {
  name: string;
  text: string;
}

const root = path.resolve(import.meta.dirname, '../..');

function markdownFiles(folder: string, found: string[]): string[] {
  for (const entry of readdirSync(folder, { withFileTypes: true })) {
    const full = path.join(folder, entry.name);
    if (entry.isDirectory()) markdownFiles(full, found);
    else if (entry.isFile() && /\.(md|markdown)$/i.test(entry.name) && statSync(full).size < 2_000_000) found.push(full);
  }
  return found;
}

/** The whole corpus, in a fixed order, each text once. */
export function markdownCorpus(): CorpusDocument[] {
  const seen = new Set<string>();
  const documents: CorpusDocument[] = [];
  const add = (name: string, text: string) => {
    if (seen.has(text)) return;
    seen.add(text);
    documents.push({ name, text });
  };
  for (const file of markdownFiles(path.join(root, 'node_modules'), []).sort()) add(path.relative(root, file), readFileSync(file, 'utf8'));
  const spec = createRequire(import.meta.url)('commonmark-spec') as { text: string; tests: { markdown: string; number: number }[] };
  add('commonmark-spec/spec.txt', spec.text);
  for (const test of spec.tests) add(`commonmark example ${test.number}`, test.markdown);
  // Long documents made of the others, as a writer's long notes are.
  const long = documents.filter((doc) => doc.text.length > 2_000);
  for (let k = 0; k < 3; k++) {
    let text = '';
    for (let i = k; text.length < 1_000_000 && i < long.length; i += 3) text += `${long[i].text.trimEnd()}\n\n`;
    add(`concatenation ${k + 1} (${Math.round(text.length / 1000)} KB)`, text);
  }
  return documents;
}

/** Every `step`-th document of the corpus, the long concatenations left out: a quick sample. */
export function corpusSample(step: number): CorpusDocument[] {
  return markdownCorpus().filter((doc, i) => i % step === 0 && !doc.name.startsWith('concatenation'));
}
