// Many headings in the real program, for each build that programs.ts names: pasting a manuscript
// of 12,500, 25,000 and 50,000 headings into an empty document (the paste to its drawn frame, and
// the longest task while the page settles afterwards), and one keystroke at the start of the first
// heading of 25,000 (the key to its drawn frame).
import { it } from 'vitest';
import { percentile } from './corpus';
import { headingsDocument } from './headings';
import { inEachProgram, longestTask, row, surface } from './programs';

const pasteCounts = (process.env.VELUMEN_BENCH_HEADING_PASTES ?? '12500,25000,50000').split(',').map(Number);
const keystrokeCount = 25_000;
const keystrokes = 20;

interface Figures {
  pastes: { count: number; pasteToFrame: number; longestTaskAfter: number }[];
  keystrokes: number[];
  textMatches: boolean;
}

const inPage = `
const [pastes, typed, keys, done] = arguments;
${surface}
${longestTask}
(async () => {
  const figures = { pastes: [], keystrokes: [], textMatches: true };
  surface.focus();
  for (const { count, text } of pastes) {
    surface.edit('');
    await settle();
    surface.select(0);
    await frame();
    const start = performance.now();
    surface.type(text);
    await frame();
    const pasteToFrame = performance.now() - start;
    const longestTaskAfter = await longestTask(5000);
    figures.textMatches &&= surface.text() === text;
    figures.pastes.push({ count, pasteToFrame, longestTaskAfter });
  }
  surface.edit(typed);
  await settle();
  for (let i = 0; i < keys; i++) {
    // Inside the first heading's title, after its marker: the first item of the outline changes.
    surface.select(2);
    await frame();
    await frame();
    const start = performance.now();
    if (i % 2 === 0) surface.type('x');
    else {
      surface.select(3);
      surface.erase();
    }
    await frame();
    figures.keystrokes.push(performance.now() - start);
  }
  figures.textMatches &&= surface.text() === typed;
  done(figures);
})();`;

it('headings', async () => {
  const pastes = pasteCounts.map((count) => ({ count, text: headingsDocument(count) }));
  const results = await inEachProgram(3_600_000, (app) =>
    app.driver.executeAsyncScript<Figures>(inPage, pastes, headingsDocument(keystrokeCount), keystrokes),
  );
  const labels = [...results.keys()];
  const all = labels.map((label) => results.get(label)!);
  const lines = ['many headings, milliseconds', row('figure', labels), row('---', labels.map(() => '---'))];
  pasteCounts.forEach((count, i) => {
    lines.push(row(`paste of ${count} headings to the frame drawn`, all.map((f) => f.pastes[i].pasteToFrame.toFixed(0))));
    lines.push(row(`${count} headings: longest task in the 5 s after`, all.map((f) => f.pastes[i].longestTaskAfter.toFixed(0))));
  });
  lines.push(
    row(
      `one keystroke at the start of ${keystrokeCount} headings, p50 / p95 / max over ${keystrokes}`,
      all.map((f) => `${percentile(f.keystrokes, 0.5).toFixed(1)} / ${percentile(f.keystrokes, 0.95).toFixed(1)} / ${Math.max(...f.keystrokes).toFixed(0)}`),
    ),
  );
  lines.push(row('text as expected', all.map((f) => String(f.textMatches))));
  console.log(`\n${lines.join('\n')}\n`);
}, 3_600_000);
