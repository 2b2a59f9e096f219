// Documents nested far past the renderer's limit: the time from putting one in to the next drawn
// frame, and from a keystroke typed into its deepest text to the next drawn frame, for each build
// that programs.ts names, in one run. Whether the deep text reaches the preview is printed too.
import { it } from 'vitest';
import { percentile } from './corpus';
import { inEachProgram, row, surface } from './programs';

const documents: { name: string; text: string; deep: string }[] = [
  { name: '10,000 quotes', text: `before\n\n${'>'.repeat(10_000)} deep words\n\nafter`, deep: 'deep words' },
  { name: '5,000 list levels', text: `before\n\n${'- '.repeat(5_000)}deep words\n\nafter`, deep: 'deep words' },
  { name: '3,000 quotes and lists', text: `before\n\n${'> - '.repeat(1_500)}deep words\n\nafter`, deep: 'deep words' },
  {
    name: '300 indented list levels',
    text: `${Array.from({ length: 300 }, (_, i) => `${'  '.repeat(i)}- level ${i}`).join('\n')} deep words\n\nafter`,
    deep: 'deep words',
  },
];

const KEYSTROKES = 30;

interface Run {
  open: number;
  keystrokes: number[];
  /** Whether the deep text and the typed text are in #preview. */
  shown: boolean;
}

// Runs in the page: puts the document in, then types at the end of its deepest text.
const measure = `
const [text, deep, keystrokes, done] = arguments;
${surface}
(async () => {
  surface.edit('');
  await settle();
  let start = performance.now();
  surface.edit(text);
  await frame();
  const open = performance.now() - start;
  await settle();
  surface.focus();
  surface.select(text.indexOf(deep) + deep.length);
  const samples = [];
  for (let i = 0; i < keystrokes; i++) {
    await frame();
    start = performance.now();
    surface.type(i % 2 ? 'y' : 'x');
    await frame();
    samples.push(performance.now() - start);
  }
  await settle();
  const seen = document.getElementById('preview').textContent;
  done({ open, keystrokes: samples, shown: seen.includes(deep + 'xy') });
})();`;

it('deep nesting', async () => {
  const results = await inEachProgram(600_000, async (app) => {
    const runs: Run[] = [];
    for (const doc of documents) runs.push(await app.driver.executeAsyncScript<Run>(measure, doc.text, doc.deep, KEYSTROKES));
    return runs;
  });

  const labels = [...results.keys()];
  const lines = [
    `documents nested past the limit, milliseconds; keystrokes p50 / p95 / max over ${KEYSTROKES}`,
    row('figure', labels),
    row('---', labels.map(() => '---')),
  ];
  documents.forEach((doc, i) => {
    const runs = labels.map((label) => results.get(label)![i]);
    lines.push(row(`${doc.name}: put in, to frame drawn`, runs.map((r) => r.open.toFixed(0))));
    lines.push(
      row(
        `${doc.name}: keystroke in the deep text, to frame drawn`,
        runs.map((r) => `${percentile(r.keystrokes, 0.5).toFixed(1)} / ${percentile(r.keystrokes, 0.95).toFixed(1)} / ${Math.max(...r.keystrokes).toFixed(0)}`),
        'goal < 1000',
      ),
    );
    lines.push(row(`${doc.name}: deep and typed text in the preview`, runs.map((r) => String(r.shown))));
  });
  console.log(`\n${lines.join('\n')}\n`);
}, 3_600_000);
