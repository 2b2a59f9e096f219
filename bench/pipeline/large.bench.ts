// Putting a long document in, in the real program, for each build that programs.ts names: a paste
// into an empty tab, opening the file from the recent list, through the open dialog and from the
// command line (a second start hands it to the window), and switching back to its tab. For each:
// the time to the first frame that shows it, the longest task from that frame until the page is
// quiet (two seconds without a task over 50 ms, 60 s at most), the first keystroke after it and
// the median of the ten that follow. One run of each per size; at 10 MB, run it with
// VELUMEN_BENCH_SIZES=10000,10000000.
import { spawn } from 'node:child_process';
import { writeFileSync } from 'node:fs';
import path from 'node:path';
import { it } from 'vitest';
import { launch, newProfile, run, type App } from '../../tests/e2e/app';
import { openChooser, waitForChooserGone } from '../../tests/e2e/files';
import { benchmarkSizes as sizes, makeDocument } from './corpus';
import { programs, row, surface } from './programs';

interface Shown {
  /** From the action to the first frame that shows the whole text in the source pane. */
  toFrame: number;
  longestAfter: number;
  /** From the first frame until the page was quiet. */
  quietAfter: number;
  firstKey: number;
  keys: number;
}

// Page-side: the watch after a frame, and the keystrokes after the page is quiet.
const helpers = `
${surface}
const ping = () => new Promise((r) => { const c = new MessageChannel(); c.port1.onmessage = r; c.port2.postMessage(0); });
const untilQuiet = async () => {
  const start = performance.now();
  let last = start, lastLong = start, longest = 0;
  while (last - lastLong < 2000 && last - start < 60000) {
    await ping();
    const now = performance.now();
    if (now - last > 50) lastLong = now;
    longest = Math.max(longest, now - last);
    last = now;
  }
  return { longestAfter: longest, quietAfter: lastLong - start };
};
const keystrokes = async () => {
  const times = [];
  const length = surface.text().length;
  surface.focus();
  for (let i = 0; i < 11; i++) {
    // A line end in the middle, as a writer types there.
    surface.select(surface.text().indexOf('\\n', Math.floor(length / 2)));
    await frame();
    await frame();
    const start = performance.now();
    surface.type('x');
    await frame();
    times.push(performance.now() - start);
  }
  const rest = times.slice(1).sort((a, b) => a - b);
  return { firstKey: times[0], keys: rest[Math.floor(rest.length / 2)] };
};
const tab = (i) => document.querySelectorAll('#tabs .tab')[i];
const closeTabsAfter = async (keep) => {
  while (document.querySelectorAll('#tabs .tab').length > keep) {
    tab(keep).querySelector('.tab-close').click();
    await frame();
    // A question about unsaved text is answered yes.
    const ok = document.getElementById('confirm-ok');
    if (ok && !document.getElementById('confirm-modal').classList.contains('hidden')) ok.click();
    await frame();
  }
};
const whenShown = async (length, start) => {
  while (surface.text().length !== length) await new Promise((r) => setTimeout(r, 0));
  await frame();
  return performance.now() - start;
};
`;

const paste = `
const [text, done] = arguments;
${helpers}
(async () => {
  surface.focus();
  await frame();
  const start = performance.now();
  surface.type(text);
  await frame();
  const toFrame = performance.now() - start;
  done({ toFrame, ...(await untilQuiet()), ...(await keystrokes()) });
})();`;

// A fresh tab is shown first, and the page is quiet, before the click.
const fromRecent = `
const [file, length, done] = arguments;
${helpers}
(async () => {
  document.getElementById('btn-new-tab').click();
  await frame();
  await untilQuiet();
  localStorage.setItem('scrivlet-recent', JSON.stringify([{ path: file, title: 'big.md', at: Date.now() }]));
  document.getElementById('btn-recent').click();
  await frame();
  const start = performance.now();
  document.querySelector('#recent-list li').click();
  const toFrame = await whenShown(length, start);
  done({ toFrame, ...(await untilQuiet()), ...(await keystrokes()) });
})();`;

const switchBack = `
const [index, done] = arguments;
${helpers}
(async () => {
  const start = performance.now();
  tab(index).click();
  await frame();
  const toFrame = performance.now() - start;
  done({ toFrame, ...(await untilQuiet()), ...(await keystrokes()) });
})();`;

// Leaves one tab of the pasted text and a fresh empty one in front, quiet.
const prepare = `
const [done] = arguments;
${helpers}
(async () => {
  await closeTabsAfter(1);
  document.getElementById('btn-new-tab').click();
  await frame();
  await untilQuiet();
  done(null);
})();`;

// Started before the outside action: answers the wall-clock time of the first frame that shows it.
const watchArrival = `
const [length, done] = arguments;
${helpers}
(async () => {
  await whenShown(length, 0);
  const at = Date.now();
  done({ at, ...(await untilQuiet()), ...(await keystrokes()) });
})();`;

/** The outside action runs while the page watches for the text; the watch's answer carries the frame's wall-clock time. */
async function arrival(app: App, length: number, act: () => Promise<number>): Promise<Shown> {
  const watch = app.driver.executeAsyncScript<Omit<Shown, 'toFrame'> & { at: number }>(watchArrival, length);
  // The watch is running once the driver has handed it over; a pause makes sure.
  await new Promise((r) => setTimeout(r, 500));
  const start = await act();
  const { at, ...rest } = await watch;
  return { toFrame: at - start, ...rest };
}

async function measureSize(app: App, binary: string, size: number, folder: string): Promise<Map<string, Shown>> {
  const text = makeDocument(size);
  const figures = new Map<string, Shown>();
  figures.set('paste', await app.driver.executeAsyncScript<Shown>(paste, text));
  // Each route opens its own copy: a file already open only shows its tab.
  const copies = ['recent', 'dialog', 'command line'].map((name) => path.join(folder, `${name.replace(' ', '-')}-${size}.md`));
  for (const copy of copies) writeFileSync(copy, text);
  await app.driver.executeAsyncScript(prepare);
  figures.set('open from the recent list', await app.driver.executeAsyncScript<Shown>(fromRecent, copies[0], text.length));
  await app.driver.executeAsyncScript(prepare);
  figures.set(
    'open through the dialog (Return to frame)',
    await arrival(app, text.length, async () => {
      const chooser = await openChooser(app, 'btn-open');
      const env = { ...process.env, DISPLAY: app.display };
      await run('xdotool', ['key', '--clearmodifiers', 'ctrl+l'], env);
      await new Promise((r) => setTimeout(r, 300));
      await run('xdotool', ['type', '--delay', '20', copies[1]], env);
      await new Promise((r) => setTimeout(r, 300));
      // Confirmed here rather than by the tests' helper, to time from the Return.
      const start = Date.now();
      await run('xdotool', ['key', 'Return'], env);
      await waitForChooserGone(app, chooser);
      return start;
    }),
  );
  await app.driver.executeAsyncScript(prepare);
  figures.set(
    'open from the command line (start to frame)',
    await arrival(app, text.length, async () => {
      const start = Date.now();
      spawn(binary, [copies[2]], { env: app.env, stdio: 'ignore' });
      return start;
    }),
  );
  // The pasted text's tab, from the fresh one in front.
  await app.driver.executeAsyncScript(prepare);
  figures.set('switch to its tab', await app.driver.executeAsyncScript<Shown>(switchBack, 0));
  return figures;
}

it('large', async () => {
  const table = new Map<string, Map<string, string>>();
  const labels: string[] = [];
  for (const program of programs()) {
    labels.push(program.label);
    for (const size of sizes) {
      const profile = newProfile();
      const app = await launch(profile, {}, 20_000, program.binary);
      try {
        await app.driver.manage().setTimeouts({ script: 600_000 });
        const figures = await measureSize(app, program.binary, size, profile.home);
        for (const [action, shown] of figures) {
          const key = `${(size / 1000).toFixed(0)} KB ${action}`;
          if (!table.has(key)) table.set(key, new Map());
          table
            .get(key)!
            .set(
              program.label,
              `${shown.toFrame.toFixed(0)} / ${shown.longestAfter.toFixed(0)} / ${shown.quietAfter.toFixed(0)} / ${shown.firstKey.toFixed(0)} / ${shown.keys.toFixed(0)}`,
            );
        }
      } catch (error) {
        console.log(app.log());
        throw error;
      } finally {
        await app.quit();
        profile.dispose();
      }
      console.log(`${program.label} ${(size / 1000).toFixed(0)} KB done`);
    }
  }
  const lines = [
    'putting a document in, milliseconds: to the first frame / longest task after it / until quiet / first keystroke after / median keystroke',
    'goals at 10 MB: a paste and an open from the recent list ≤ 1000 to the frame; no task over 50 after it; the first keystroke as the others',
    row('figure', labels),
    row('---', labels.map(() => '---')),
  ];
  for (const [figure, values] of table) lines.push(row(figure, labels.map((label) => values.get(label) ?? '-')));
  console.log(`\n${lines.join('\n')}\n`);
}, 3_600_000);
