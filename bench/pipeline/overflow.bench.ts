// Typing in a 1 MB tab when the tab cache no longer fits in local storage (two more tabs of about
// 1.3 million Chinese characters each beside it), against the same typing when it fits: the time
// from a key to the next drawn frame, and the longest task in the 600 ms after it (the deferred
// cache write, the attempt to store it and, beyond the limit, handing it to the host fall in
// there). Then the host's write of the cache's file alone, as the page sees it. For each build that
// programs.ts names; an earlier build drops the cache that does not fit and has no such file.
import { it } from 'vitest';
import { launch, newProfile } from '../../tests/e2e/app';
import { makeDocument, median, percentile } from './corpus';
import { longestTask, programs, row, surface } from './programs';

const keystrokes = Number(process.env.VELUMEN_BENCH_OVERFLOW_KEYS ?? 30);
const hostWrites = 5;

const inPage = `
const [active, others, keystrokes, hostWrites, done] = arguments;
${surface}
${longestTask}
(async () => {
  for (const text of others) {
    surface.edit(text);
    document.getElementById('btn-new-tab').click();
    await frame();
  }
  surface.edit(active);
  await settle();
  await longestTask(3000);
  const keyToFrame = [];
  const longestAfter = [];
  surface.focus();
  for (let i = 0; i < keystrokes; i++) {
    surface.select(Math.floor(((i + 0.5) / keystrokes) * active.length));
    await frame();
    const start = performance.now();
    surface.type('字');
    await frame();
    keyToFrame.push(performance.now() - start);
    longestAfter.push(await longestTask(600));
  }
  const hostWrite = [];
  const cache = localStorage.getItem('scrivlet-cache') || '';
  const whole = JSON.stringify({ tabs: [...others, active].map((content) => ({ path: null, content, dirty: true })), activeIndex: 0, savedAt: 1 });
  for (let i = 0; i < hostWrites; i++) {
    const start = performance.now();
    try {
      await window.velumenHost.callCommand('write_tab_cache_overflow', { content: whole }, 'content');
      hostWrite.push(performance.now() - start);
    } catch {
      break;
    }
  }
  done({ keyToFrame, longestAfter, hostWrite, storedTabs: (cache.match(/"content":/g) || []).length });
})();`;

it('overflow', async () => {
  const active = makeDocument(1_000_000);
  const line = '春眠不觉晓，处处闻啼鸟。夜来风雨声，花落知多少。\n';
  const big = (seed: string) => (seed + line).repeat(Math.ceil(1_300_000 / (seed.length + line.length)));
  const scenarios: [string, string[]][] = [
    ['fits', []],
    ['beyond the limit', [big('甲'), big('乙')]],
  ];
  const cell = (values: number[], pick: (v: number[]) => number) => (values.length ? pick(values).toFixed(0) : '-');
  const table = new Map<string, Map<string, string>>();
  const labels: string[] = [];
  for (const program of programs()) {
    labels.push(program.label);
    for (const [scenario, others] of scenarios) {
      const profile = newProfile();
      try {
        const app = await launch(profile, {}, 20_000, program.binary);
        await app.driver.manage().setTimeouts({ script: 600_000 });
        const r = await app.driver.executeAsyncScript<Record<string, number[] | number>>(inPage, active, others, keystrokes, hostWrites);
        await app.quit();
        const figures: Record<string, string> = {
          'key to frame, median': cell(r.keyToFrame as number[], median),
          'key to frame, p95': cell(r.keyToFrame as number[], (v) => percentile(v, 0.95)),
          'longest task after a key, median': cell(r.longestAfter as number[], median),
          'longest task after a key, max': cell(r.longestAfter as number[], (v) => Math.max(...v)),
          'tabs in local storage': String(r.storedTabs),
        };
        if (scenario !== 'fits') figures["host's write of the whole cache, median"] = cell(r.hostWrite as number[], median);
        for (const [figure, value] of Object.entries(figures)) {
          const key = `${scenario}: ${figure}`;
          if (!table.has(key)) table.set(key, new Map());
          table.get(key)!.set(program.label, value);
        }
      } finally {
        profile.dispose();
      }
      console.log(`${program.label} ${scenario} done`);
    }
  }
  const lines = ['typing in a 1 MB tab beside a tab cache that fits or not, milliseconds', row('figure', labels), row('---', labels.map(() => '---'))];
  for (const [figure, values] of table) lines.push(row(figure, labels.map((label) => values.get(label) ?? '-')));
  console.log(`\n${lines.join('\n')}\n`);
}, 3_600_000);
