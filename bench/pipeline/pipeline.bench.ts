// One keystroke in the real program, for documents of 10 KB, 100 KB and 1 MB: how long the
// engine's own edit of the text area takes, how long the content-change pipeline takes, and how
// long until the next frame has been drawn. Over a script of a little more than 200 edits spread
// over the document (typing, line breaks, deleting, pasting a paragraph, opening and closing a
// code fence and a formula block), with the views patched as they are, and then with every view
// rebuilt from scratch on each keystroke (fewer edits: it is slow) for comparison.
import { it } from 'vitest';
import { launch, newProfile } from '../../tests/e2e/app';
import { benchmarkSizes as sizes, makeDocument, percentile } from './corpus';

const fullRebuildEdits = Number(process.env.VELUMEN_BENCH_FULL_EDITS ?? 24);

type Action = { at: number } & ({ type: string } | { erase: number });

const paragraph = '\n\n粘贴的段落 A pasted paragraph with **bold**, `code` and $x^2$ in it.\n\n';

/** The edits, each one keystroke (or one paste), at ten places spread over the document. */
function editScript(text: string): Action[] {
  const actions: Action[] = [];
  let shift = 0;
  for (let place = 0; place < 10; place++) {
    // The end of a line somewhere in this tenth of the document.
    const lineEnd = text.indexOf('\n', Math.floor(((place + 0.5) * text.length) / 10));
    let caret = (lineEnd === -1 ? text.length : lineEnd) + shift;
    const type = (typed: string) => {
      for (const ch of typed) {
        actions.push({ at: caret++, type: ch });
        shift++;
      }
    };
    type(' quick 中文 edit\n');
    for (let i = 0; i < 3; i++) {
      actions.push({ at: caret--, erase: 1 });
      shift--;
    }
    actions.push({ at: caret, type: paragraph });
    caret += paragraph.length;
    shift += paragraph.length;
    if (place === 3) type('```\ncode\n```');
    if (place === 6) type('$$\nx^2\n$$');
  }
  return actions;
}

interface Sample {
  edit: number;
  pipeline: number;
  pipelineToFrame: number;
  keystrokeToFrame: number;
  steps: [string, number][];
}

// Runs in the page: applies each action as the editing engine does for a key press, and times it.
const runEdits = `
const [text, actions, fullRebuild, done] = arguments;
const source = document.getElementById('source');
const frame = () => new Promise((r) => requestAnimationFrame(() => setTimeout(r, 0)));
(async () => {
  source.value = text;
  source.dispatchEvent(new Event('input'));
  await frame();
  await frame();
  // The wait for a frame when nothing changed: the least any keystroke can cost to be seen.
  const idle = [];
  for (let i = 0; i < 20; i++) {
    const start = performance.now();
    await frame();
    idle.push(performance.now() - start);
  }
  let inputAt = 0;
  const markInput = () => { inputAt = performance.now(); };
  window.addEventListener('input', markInput, true);
  // Pairs keep the steps' order through the driver.
  let steps = [];
  window.velumenPipelineTimings = { fullRebuild, record(step, ms) { steps.push([step, ms]); } };
  const samples = [];
  source.focus();
  for (const action of actions) {
    source.setSelectionRange(action.at, action.at);
    steps = [];
    const start = performance.now();
    if (action.erase) document.execCommand('delete');
    else document.execCommand('insertText', false, action.type);
    const end = performance.now();
    await frame();
    const drawn = performance.now();
    samples.push({
      edit: inputAt - start,
      pipeline: end - inputAt,
      pipelineToFrame: drawn - inputAt,
      keystrokeToFrame: drawn - start,
      steps,
    });
  }
  window.removeEventListener('input', markInput, true);
  delete window.velumenPipelineTimings;
  done({ samples, idle });
})();`;

interface Run {
  samples: Sample[];
  idle: number[];
}

function summary(label: string, { samples, idle }: Run): string {
  const cell = (values: number[]) =>
    `${percentile(values, 0.5).toFixed(1)} / ${percentile(values, 0.95).toFixed(1)} / ${Math.max(...values).toFixed(0)}`;
  const column = (key: Exclude<keyof Sample, 'steps'>) => cell(samples.map((s) => s[key]));
  const stepNames = (samples[0]?.steps ?? []).map(([name]) => name);
  const stepTime = (sample: Sample, name: string) => sample.steps.find(([step]) => step === name)?.[1] ?? 0;
  const stepCells = stepNames.map((name) => `${name} ${percentile(samples.map((s) => stepTime(s, name)), 0.95).toFixed(1)}`);
  return [
    `  ${label} (${samples.length} edits), p50 / p95 / max:`,
    `    a frame with nothing changed ${cell(idle)}`,
    `    engine's edit of the text area ${column('edit')}`,
    `    pipeline ${column('pipeline')} | pipeline to frame drawn ${column('pipelineToFrame')} | keystroke to frame drawn ${column('keystrokeToFrame')}`,
    `    steps, p95: ${stepCells.join(' | ')}`,
  ].join('\n');
}

it('pipeline', async () => {
  const profile = newProfile();
  const app = await launch(profile);
  const report: string[] = [];
  await app.driver.manage().setTimeouts({ script: 3_600_000 });
  try {
    for (const size of sizes) {
      const text = makeDocument(size);
      const actions = editScript(text);
      const patched = await app.driver.executeAsyncScript<Run>(runEdits, text, actions, false);
      const rebuilt = await app.driver.executeAsyncScript<Run>(runEdits, text, actions.slice(0, fullRebuildEdits), true);
      report.push(`${(size / 1000).toFixed(0)} KB`, summary('views patched', patched), summary('full rebuild', rebuilt));
    }
  } finally {
    await app.quit();
    profile.dispose();
  }
  console.log(`\none keystroke, milliseconds\n${report.join('\n')}\n`);
}, 3_600_000);
