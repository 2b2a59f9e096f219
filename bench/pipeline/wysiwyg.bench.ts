// The rich-text editor in the real program for documents of 10 KB, 100 KB and 1 MB, for each build
// that programs.ts names: entering it (the mode change, and until the next frame is drawn, which
// shows a long text's start; until the whole text is in and the frame after; the longest task from
// the first frame until two seconds after that), one keystroke in it until the next frame, the change
// report that follows 200 ms later (its Markdown and the take), from 1 MB on reading through a
// screen at a time (at most VELUMEN_BENCH_READ_SCREENS, then straight to the end) and a keystroke
// at the end, and leaving it (the take and the panes' catch-up,
// until the next frame). Keystrokes give a median and a 95th percentile; the entry and the exit
// are measured once per size.
import { it } from 'vitest';
import { launch, newProfile } from '../../tests/e2e/app';
import { benchmarkSizes as sizes, makeDocument, median, percentile } from './corpus';
import { longestTask, programs, row } from './programs';

const keystrokes = Number(process.env.VELUMEN_BENCH_KEYSTROKES ?? 20);
/**
 * From this size on, the document is also read through, a screen at a time, and typed at its end;
 * past this many screens (a megabyte has about 840) the reading jumps to the end.
 */
const readThroughFrom = 1_000_000;
const readScreens = Number(process.env.VELUMEN_BENCH_READ_SCREENS ?? 1000);

const inPage = `
const [text, count, readThrough, readScreens, done] = arguments;
${longestTask}
const source = document.getElementById('source');
const handle = window.velumenSource;
const sourceText = () => (handle ? handle.text() : source.value);
const select = document.getElementById('mode-select');
const frame = () => new Promise((r) => requestAnimationFrame(() => setTimeout(r, 0)));
const pause = (ms) => new Promise((r) => setTimeout(r, ms));
const choose = (mode) => { select.value = mode; select.dispatchEvent(new Event('change')); };
(async () => {
  if (handle) handle.edit(text);
  else { source.value = text; source.dispatchEvent(new Event('input')); }
  await frame();
  await longestTask(2000);
  const times = {};
  const note = (step, ms) => (times[step] ??= []).push(ms);
  window.velumenPipelineTimings = { record: note };

  const milkdown = document.getElementById('milkdown');
  const loading = () => milkdown.hasAttribute('data-loading');
  const loaded = () => new Promise((resolve) => {
    if (!loading()) return resolve();
    const watch = new MutationObserver(() => {
      if (loading()) return;
      watch.disconnect();
      resolve();
    });
    watch.observe(milkdown, { attributes: true, attributeFilter: ['data-loading'] });
  });

  let start = performance.now();
  choose('wysiwyg');
  note('enter', performance.now() - start);
  await frame();
  note('enterUntilFrame', performance.now() - start);
  if (!milkdown.querySelector('.ProseMirror').textContent.trim()) return done('the first frame shows no text');
  let settled = false;
  const longest = (async () => {
    let longest = 0;
    while (!settled) longest = Math.max(longest, await longestTask(250));
    return longest;
  })();
  await loaded();
  await frame();
  note('enterUntilWhole', performance.now() - start);
  await pause(2000);
  settled = true;
  note('longestTaskAfterEntry', await longest);

  const editable = document.querySelector('#milkdown .ProseMirror');
  editable.focus();
  for (let i = 0; i < count; i++) {
    start = performance.now();
    document.execCommand('insertText', false, 'x');
    // The editor reads the typed text from its mutation observer, one microtask later.
    await Promise.resolve();
    note('keystroke', performance.now() - start);
    await frame();
    note('keystrokeUntilFrame', performance.now() - start);
    await pause(400);
  }
  if (readThrough) {
    // Read through to the end, a screen at a time, then type at the very end.
    const root = document.getElementById('milkdown');
    start = performance.now();
    let screens = 0;
    for (let y = 0; y < root.scrollHeight && screens < readScreens; y += root.clientHeight) {
      root.scrollTop = y;
      await frame();
      await frame();
      screens++;
    }
    note('readThrough', performance.now() - start);
    // The editor's height differs between builds: per screen is what compares.
    note('readThroughPerScreen', (performance.now() - start) / screens);
    // Past the screens read, straight to the end.
    root.scrollTop = root.scrollHeight;
    await frame();
    await frame();
    let last = editable.lastElementChild;
    while (last.lastChild) last = last.lastChild;
    getSelection().collapse(last, last.nodeType === Node.TEXT_NODE ? last.length : 0);
    await pause(400);
    for (let i = 0; i < count; i++) {
      start = performance.now();
      document.execCommand('insertText', false, 'y');
      await Promise.resolve();
      await frame();
      note('keystrokeAtEndUntilFrame', performance.now() - start);
      await pause(400);
    }
  }
  // A report waits while the blocks of a load are still written ahead: leaving is measured once it came.
  const typed = 'x'.repeat(count);
  for (let waited = 0; waited < 15000 && !sourceText().includes(typed); waited += 100) await pause(100);
  const taken = sourceText().includes(typed);

  start = performance.now();
  choose('split');
  note('leave', performance.now() - start);
  await frame();
  note('leaveUntilFrame', performance.now() - start);
  note('longestTaskAfterLeaving', await longestTask(3000));
  delete window.velumenPipelineTimings;
  if (!taken) return done('the keystrokes never reached the source text');
  done(times);
})();`;

const shown: [string, 'median' | 'p95'][] = [
  ['enter', 'median'],
  ['loadWysiwyg', 'median'],
  ['enterUntilFrame', 'median'],
  ['enterUntilWhole', 'median'],
  ['loadWysiwygInSteps', 'median'],
  ['longestTaskAfterEntry', 'median'],
  ['keystroke', 'median'],
  ['keystrokeUntilFrame', 'median'],
  ['keystrokeUntilFrame', 'p95'],
  ['readThrough', 'median'],
  ['readThroughPerScreen', 'median'],
  ['keystrokeAtEndUntilFrame', 'median'],
  ['keystrokeAtEndUntilFrame', 'p95'],
  ['changeReport', 'median'],
  ['changeReport', 'p95'],
  ['leave', 'median'],
  ['takeOnLeaving', 'median'],
  ['placeOnLeaving', 'median'],
  ['unloadOnLeaving', 'median'],
  ['panesOnLeaving', 'median'],
  ['renderPreview', 'median'],
  ['refreshStatistics', 'median'],
  ['refreshOutline', 'median'],
  ['restorePlaceOnLeaving', 'median'],
  ['leaveUntilFrame', 'median'],
  ['longestTaskAfterLeaving', 'median'],
];

it('wysiwyg', async () => {
  const builds = programs();
  const figures = new Map<string, string[]>();
  for (const [index, program] of builds.entries()) {
    const profile = newProfile();
    const app = await launch(profile, {}, 20_000, program.binary);
    await app.driver.manage().setTimeouts({ script: 600_000 });
    try {
      await app.driver.wait(
        async () => await app.driver.executeScript<boolean>(`return !!document.querySelector('#milkdown .ProseMirror')`),
        10_000,
      );
      for (const size of sizes) {
        const result = await app.driver.executeAsyncScript<Record<string, number[]> | string>(inPage, makeDocument(size), keystrokes, size >= readThroughFrom, readScreens);
        if (typeof result === 'string') throw new Error(`${program.label}, ${size} bytes: ${result}`);
        for (const [step, statistic] of shown) {
          const values = result[step];
          const figure = `${(size / 1000).toFixed(0)} KB ${step} ${statistic}`;
          const cells = figures.get(figure) ?? Array(builds.length).fill('');
          if (values) cells[index] = (statistic === 'p95' ? percentile(values, 0.95) : median(values)).toFixed(1);
          figures.set(figure, cells);
        }
      }
    } finally {
      await app.quit();
      profile.dispose();
    }
  }
  const header = row('figure (ms)', builds.map((b) => b.label));
  const rule = row('---', builds.map(() => '---'));
  const rows = [...figures].map(([figure, cells]) => row(figure, cells));
  console.log(`\nRich-text editor, ${keystrokes} keystrokes per size\n${[header, rule, ...rows].join('\n')}\n`);
}, 3_600_000);
