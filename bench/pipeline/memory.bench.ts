// Memory of the real program, for each build that programs.ts names: the resident memory of its
// whole process tree (the program and the web engine's processes, summed) with an empty window,
// after a document is put in, and after 300 edits spread over that document; a fresh start for
// each size, 1 MB and 10 MB unless VELUMEN_BENCH_MEMORY_SIZES names others.
import { readFileSync } from 'node:fs';
import { it } from 'vitest';
import { descendantPids } from '../../tests/e2e/app';
import { makeDocument } from './corpus';
import { inEachProgram, row, surface } from './programs';

const settleMs = Number(process.env.VELUMEN_BENCH_SETTLE_MS ?? 5000);
const sizes = (process.env.VELUMEN_BENCH_MEMORY_SIZES ?? process.env.VELUMEN_BENCH_MEMORY_SIZE ?? '1000000,10000000').split(',').map(Number);
/** What a document may add, in MiB: about 63 at 1 MB, and the goal at 10 MB. */
const goals = new Map([
  [1_000_000, { document: '≤ 100', edits: '≤ 20' }],
  [10_000_000, { document: '≤ 600', edits: '-' }],
]);

/** Resident MiB by process name (the program, the web engine's processes), and their sum. */
function residentMiB(pids: number[]): { total: number; byName: Map<string, number> } {
  const byName = new Map<string, number>();
  let total = 0;
  for (const pid of pids) {
    try {
      const status = readFileSync(`/proc/${pid}/status`, 'utf8');
      const kib = Number(/VmRSS:\s+(\d+) kB/.exec(status)?.[1] ?? 0);
      const name = /Name:\s+(\S+)/.exec(status)?.[1] ?? String(pid);
      byName.set(name, (byName.get(name) ?? 0) + kib / 1024);
      total += kib / 1024;
    } catch {
      // a process that has ended holds nothing
    }
  }
  return { total, byName };
}

const growth = (from: Map<string, number>, to: Map<string, number>) =>
  [...to].map(([name, mib]) => `${name} ${(mib - (from.get(name) ?? 0)).toFixed(0)}`).join(', ');

const putDocument = `
const [text, done] = arguments;
${surface}
(async () => { surface.edit(text); await frame(); await frame(); done(null); })();`;

// The places are found in the text once: asking the page for its whole text on every edit would
// leave a copy of the document behind each time, and measure that instead of the program.
const typeSpread = `
const [count, done] = arguments;
${surface}
(async () => {
  surface.focus();
  const text = surface.text();
  const places = [];
  for (let k = 0; k < 10; k++) {
    const lineEnd = text.indexOf('\\n', Math.floor((k + 0.5) * text.length / 10));
    places.push(lineEnd === -1 ? text.length : lineEnd);
  }
  // Each character typed at a place moves that place and every later one on by one.
  const typed = new Array(10).fill(0);
  for (let i = 0; i < count; i++) {
    const k = i % 10;
    let at = places[k];
    for (let j = 0; j <= k; j++) at += typed[j];
    surface.select(at);
    surface.type(i % 20 === 19 ? '\\n' : 'x');
    typed[k]++;
    await frame();
  }
  done(null);
})();`;

const pause = (ms: number) => new Promise((r) => setTimeout(r, ms));

it('memory', async () => {
  const lines: string[] = [];
  for (const size of sizes) {
    const text = makeDocument(size);
    const details: string[] = [];
    const results = await inEachProgram(3_600_000, async (app, program) => {
      const tree = async () => residentMiB(await descendantPids(app.driverPid));
      await pause(settleMs);
      const empty = await tree();
      await app.driver.executeAsyncScript(putDocument, text);
      await pause(settleMs);
      const withDocument = await tree();
      await app.driver.executeAsyncScript(typeSpread, 300);
      await pause(settleMs);
      const afterEdits = await tree();
      details.push(`${program.label}: the document added ${growth(empty.byName, withDocument.byName)}; the edits added ${growth(withDocument.byName, afterEdits.byName)}`);
      return [empty.total, withDocument.total - empty.total, afterEdits.total - withDocument.total];
    });
    const labels = [...results.keys()];
    const figures = [...results.values()];
    const column = (i: number) => figures.map((f) => f[i].toFixed(0));
    const mb = `${(size / 1e6).toFixed(size < 1e6 ? 1 : 0)} MB`;
    const goal = goals.get(size);
    lines.push(
      '',
      `resident memory of the process tree, MiB (${mb} document)`,
      row('figure', labels, 'goal'),
      row('---', labels.map(() => '---'), '---'),
      row('empty window', column(0), '-'),
      row(`a ${mb} document adds`, column(1), goal?.document ?? '-'),
      row('300 edits over it add', column(2), goal?.edits ?? '-'),
      'by process, MiB:',
      ...details,
    );
  }
  console.log(`${lines.join('\n')}\n`);
}, 3_600_000);
