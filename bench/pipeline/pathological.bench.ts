// Documents built to find the slow paths: for each, the time from putting it in to the next drawn
// frame, keystrokes typed inside its pathological part (each to the next drawn frame), and the
// longest gap between two frames from putting it in until typing ended, for each build that
// programs.ts names, in one run. A keystroke that takes very long stops the typing early, so
// one build's freeze does not hold the whole run; the count of keystrokes typed is printed.
import { it } from 'vitest';
import { percentile } from './corpus';
import { pathologicalDocuments, typingPlace } from './pathological';
import { inEachProgram, row, surface } from './programs';

const KEYSTROKES = Number(process.env.VELUMEN_BENCH_KEYSTROKES ?? 20);
// Typing stops once the keystrokes of one document took this long in all (milliseconds).
const TYPING_BUDGET = 60_000;
// VELUMEN_BENCH_DOCUMENTS picks documents by name, separated by ";" (names hold commas).
const only = process.env.VELUMEN_BENCH_DOCUMENTS?.split(';');
const documents = pathologicalDocuments.filter((doc) => !only || only.includes(doc.name));

interface Run {
  open: number;
  keystrokes: number[];
  /** The longest time between two drawn frames, from putting the document in until typing ended. */
  longest: number;
}

// Runs in the page: puts the document in, then types at `at`.
const measure = `
const [text, at, keystrokes, budget, done] = arguments;
${surface}
(async () => {
  surface.edit('');
  await settle();
  let longest = 0;
  let watching = true;
  let last = performance.now();
  const watch = () => {
    const now = performance.now();
    longest = Math.max(longest, now - last);
    last = now;
    if (watching) requestAnimationFrame(watch);
  };
  requestAnimationFrame(watch);
  let start = performance.now();
  surface.edit(text);
  await frame();
  const open = performance.now() - start;
  await settle();
  surface.focus();
  surface.select(at);
  const samples = [];
  let spent = 0;
  for (let i = 0; i < keystrokes && spent < budget; i++) {
    await frame();
    start = performance.now();
    surface.type(i % 2 ? 'y' : 'x');
    await frame();
    samples.push(performance.now() - start);
    spent += samples.at(-1);
  }
  await settle();
  watching = false;
  done({ open, keystrokes: samples, longest });
})();`;

it('pathological documents', async () => {
  const results = await inEachProgram(1_200_000, async (app) => {
    const runs: Run[] = [];
    for (const doc of documents) {
      const text = doc.make();
      runs.push(await app.driver.executeAsyncScript<Run>(measure, text, typingPlace(text), KEYSTROKES, TYPING_BUDGET));
    }
    return runs;
  });

  const labels = [...results.keys()];
  const lines = [
    `pathological documents, milliseconds; keystrokes p50 / max (typed), longest gap between frames`,
    row('figure', labels),
    row('---', labels.map(() => '---')),
  ];
  documents.forEach((doc, i) => {
    const runs = labels.map((label) => results.get(label)![i]);
    lines.push(row(`${doc.name}: put in, to frame drawn`, runs.map((r) => r.open.toFixed(0)), 'goal < 1000'));
    lines.push(
      row(
        `${doc.name}: keystroke, to frame drawn`,
        runs.map((r) => `${percentile(r.keystrokes, 0.5).toFixed(0)} / ${Math.max(...r.keystrokes).toFixed(0)} (${r.keystrokes.length})`),
        'goal < 1000',
      ),
    );
    lines.push(row(`${doc.name}: longest gap between frames`, runs.map((r) => r.longest.toFixed(0)), 'goal < 1000'));
  });
  console.log(`\n${lines.join('\n')}\n`);
}, 7_200_000);
