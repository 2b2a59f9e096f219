// Showing a large document in the real program, for each build that programs.ts names: switching
// to its tab (click to the next drawn frame, then the longest task while the page settles),
// opening it from the recent list (click to the frame after it is shown, and the host's read
// alone), and starting the program with it in the tab cache (the page's script start to the first
// paint). Medians of a few runs per size.
import { writeFileSync } from 'node:fs';
import path from 'node:path';
import { it } from 'vitest';
import { launch, newProfile } from '../../tests/e2e/app';
import { benchmarkSizes as sizes, makeDocument, median } from './corpus';
import { longestTask, programs, row, surface } from './programs';

const runs = Number(process.env.VELUMEN_BENCH_SHOW_RUNS ?? 3);

const inPage = `
const [text, file, runs, done] = arguments;
${surface}
${longestTask}
const until = async (test) => { while (!test()) await new Promise((r) => setTimeout(r, 0)); };
const tab = (i) => document.querySelectorAll('#tabs .tab')[i];
(async () => {
  const times = { switchToTab: [], longestTaskAfterSwitch: [], openFromRecent: [], hostRead: [] };
  surface.edit(text);
  document.getElementById('btn-new-tab').click();
  await frame();
  await longestTask(1000);
  for (let i = 0; i < runs; i++) {
    const start = performance.now();
    tab(0).click();
    await frame();
    times.switchToTab.push(performance.now() - start);
    times.longestTaskAfterSwitch.push(await longestTask(3000));
    tab(1).click();
    await frame();
    await longestTask(1000);
  }
  for (let i = 0; i < runs; i++) {
    const start = performance.now();
    await window.velumenHost.callCommand('read_file', { path: file });
    times.hostRead.push(performance.now() - start);
  }
  for (let i = 0; i < runs; i++) {
    // A fresh untitled tab takes the opened file; the previous copy is closed first.
    while (document.querySelectorAll('#tabs .tab').length > 2) {
      tab(2).querySelector('.tab-close').click();
      await frame();
    }
    tab(1).click();
    await longestTask(1000);
    localStorage.setItem('scrivlet-recent', JSON.stringify([{ path: file, title: 'big.md', at: Date.now() }]));
    document.getElementById('btn-recent').click();
    await frame();
    const entry = document.querySelector('#recent-list li');
    const start = performance.now();
    entry.click();
    await until(() => surface.text().length === text.length);
    await frame();
    times.openFromRecent.push(performance.now() - start);
  }
  done(times);
})();`;

const afterStart = `
const [length, done] = arguments;
${surface}
(async () => {
  while (surface.text().length !== length) await new Promise((r) => setTimeout(r, 10));
  const paint = performance.getEntriesByType('paint').find((e) => e.name === 'first-contentful-paint');
  const scriptStart = performance.getEntriesByName('velumen-script-start')[0];
  done({ navigationToPaint: paint ? paint.startTime : -1, scriptStartToPaint: paint && scriptStart ? paint.startTime - scriptStart.startTime : -1 });
})();`;

it('show', async () => {
  const cell = (values: number[]) => `${median(values).toFixed(0)} (${values.map((v) => v.toFixed(0)).join(', ')})`;
  const table = new Map<string, Map<string, string>>();
  const labels: string[] = [];
  for (const program of programs()) {
    labels.push(program.label);
    const profile = newProfile();
    try {
      for (const size of sizes) {
        const text = makeDocument(size);
        const file = path.join(profile.home, `big-${size}.md`);
        writeFileSync(file, text);
        let app = await launch(profile, {}, 20_000, program.binary);
        await app.driver.manage().setTimeouts({ script: 600_000 });
        const shown = await app.driver.executeAsyncScript<Record<string, number[]>>(inPage, text, file, runs);
        const starts: Record<string, number[]> = { scriptStartToPaint: [], navigationToPaint: [] };
        for (let i = 0; i < runs; i++) {
          await app.driver.executeScript(
            `localStorage.setItem('scrivlet-cache', JSON.stringify({ tabs: [{ path: null, content: arguments[0], dirty: true }], activeIndex: 0, savedAt: Date.now() }));`,
            text,
          );
          await app.quit();
          app = await launch(profile, {}, 300_000, program.binary);
          await app.driver.manage().setTimeouts({ script: 600_000 });
          const started = await app.driver.executeAsyncScript<Record<string, number>>(afterStart, text.length);
          for (const [key, value] of Object.entries(started)) starts[key].push(value);
        }
        await app.quit();
        for (const [figure, values] of Object.entries({ ...shown, ...starts })) {
          const key = `${(size / 1000).toFixed(0)} KB ${figure}`;
          if (!table.has(key)) table.set(key, new Map());
          table.get(key)!.set(program.label, cell(values));
        }
        console.log(`${program.label} ${(size / 1000).toFixed(0)} KB done`);
      }
    } finally {
      profile.dispose();
    }
  }
  const lines = ['showing a document, milliseconds, median (runs)', row('figure', labels), row('---', labels.map(() => '---'))];
  for (const [figure, values] of table) lines.push(row(figure, labels.map((label) => values.get(label) ?? '-')));
  console.log(`\n${lines.join('\n')}\n`);
}, 3_600_000);
