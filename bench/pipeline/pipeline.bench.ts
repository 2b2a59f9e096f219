// One keystroke in the real program, for documents of 10 KB, 100 KB and 1 MB (or the sizes asked
// for) and a manuscript of 50,000 headings: the time from the key to the next drawn frame, and how
// long the content-change pipeline takes of it. Over a script of a little more than 200 edits
// spread over the document (typing, line breaks, deleting, pasting a paragraph, opening and
// closing a code fence and a formula block), for each build that programs.ts names, in one run.
import { it } from 'vitest';
import { benchmarkSizes as sizes, makeDocument, percentile } from './corpus';
import { headingsDocument } from './headings';
import { inEachProgram, row, surface } from './programs';

type Action = { at: number } & ({ type: string } | { erase: number });

const paragraph = '\n\n粘贴的段落 A pasted paragraph with **bold**, `code` and $x^2$ in it.\n\n';

/**
 * The end of the first paragraph's first line at or after `from`: a line of prose after an empty
 * one. Enter there breaks the paragraph; in a list item or a quote it would continue them.
 */
function proseLineEnd(text: string, from: number): number {
  for (let start = text.indexOf('\n\n', from); start !== -1; start = text.indexOf('\n\n', start + 1)) {
    if (/^[A-Z\u4e00-\u9fff]/.test(text.slice(start + 2, start + 3))) return text.indexOf('\n', start + 2);
  }
  return -1;
}

/** The edits, each one keystroke (or one paste), at ten places spread over the document. */
function editScript(text: string): Action[] {
  const actions: Action[] = [];
  let shift = 0;
  for (let place = 0; place < 10; place++) {
    // The end of a line of prose somewhere in this tenth of the document.
    const lineEnd = proseLineEnd(text, Math.floor(((place + 0.5) * text.length) / 10));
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
  pipeline: number;
  keystrokeToFrame: number;
  steps: [string, number][];
}

interface Run {
  samples: Sample[];
  idle: number[];
  textMatches: boolean;
  mismatch: string;
}

// Runs in the page: applies each action as the editing engine does for a key press, and times it.
const runEdits = `
const [text, actions, expected, done] = arguments;
${surface}
(async () => {
  surface.edit(text);
  await settle();
  // The wait for a frame when nothing changed: the least any keystroke can cost to be seen.
  const idle = [];
  for (let i = 0; i < 20; i++) {
    const start = performance.now();
    await frame();
    idle.push(performance.now() - start);
  }
  // Pairs keep the steps' order through the driver.
  let steps = [];
  window.velumenPipelineTimings = { record(step, ms) { steps.push([step, ms]); } };
  const samples = [];
  surface.focus();
  for (const action of actions) {
    surface.select(action.at);
    // Moving the caret is no edit: the panes follow it (the source scrolls in its frame, the
    // preview on the scroll event of the next) before the key is pressed, as between a user's
    // click and their first key.
    await frame();
    await frame();
    steps = [];
    const start = performance.now();
    if (action.erase) surface.erase();
    else surface.type(action.type);
    await frame();
    const drawn = performance.now();
    samples.push({ pipeline: steps.reduce((sum, [, ms]) => sum + ms, 0), keystrokeToFrame: drawn - start, steps });
  }
  delete window.velumenPipelineTimings;
  const got = surface.text();
  let differ = 0;
  while (differ < got.length && got[differ] === expected[differ]) differ++;
  done({ samples, idle, textMatches: got === expected,
         mismatch: got === expected ? '' : JSON.stringify([differ, got.slice(differ - 20, differ + 20), expected.slice(differ - 20, differ + 20)]) });
})();`;

/** The text the script leaves behind, so a run that typed in the wrong place is noticed. */
function expectedText(text: string, actions: Action[]): string {
  let out = text;
  for (const action of actions) {
    out = 'erase' in action ? out.slice(0, action.at - action.erase) + out.slice(action.at) : out.slice(0, action.at) + action.type + out.slice(action.at);
  }
  return out;
}

const cell = (values: number[]) =>
  `${percentile(values, 0.5).toFixed(1)} / ${percentile(values, 0.95).toFixed(1)} / ${Math.max(...values).toFixed(0)}`;

// Besides the sizes, a manuscript of many short sections (VELUMEN_BENCH_HEADINGS headings, 0 for none).
const headingCount = Number(process.env.VELUMEN_BENCH_HEADINGS ?? 50_000);
const documents: [string, () => string][] = [
  ...sizes.map((size): [string, () => string] => [`${(size / 1000).toFixed(0)} KB`, () => makeDocument(size)]),
  ...(headingCount > 0 ? [[`${headingCount} headings`, () => headingsDocument(headingCount)] as [string, () => string]] : []),
];

it('pipeline', async () => {
  const results = await inEachProgram(3_600_000, async (app) => {
    const byDocument = new Map<string, Run>();
    for (const [name, make] of documents) {
      const text = make();
      const actions = editScript(text);
      byDocument.set(name, await app.driver.executeAsyncScript<Run>(runEdits, text, actions, expectedText(text, actions)));
    }
    return byDocument;
  });

  const labels = [...results.keys()];
  const lines = [
    `one keystroke, milliseconds, p50 / p95 / max over ${editScript(documents[0][1]()).length} edits or more`,
    row('figure', labels),
    row('---', labels.map(() => '---')),
  ];
  for (const [kb] of documents) {
    const runs = labels.map((label) => results.get(label)!.get(kb)!);
    lines.push(row(`${kb} keystroke to frame drawn`, runs.map((r) => cell(r.samples.map((s) => s.keystrokeToFrame)))));
    lines.push(row(`${kb} pipeline`, runs.map((r) => cell(r.samples.map((s) => s.pipeline)))));
    lines.push(row(`${kb} a frame with nothing changed`, runs.map((r) => cell(r.idle))));
    lines.push(row(`${kb} text as expected after the script`, runs.map((r) => String(r.textMatches) + r.mismatch)));
    const now = runs[runs.length - 1];
    const names = (now.samples[0]?.steps ?? []).map(([name]) => name);
    const stepTime = (sample: Sample, name: string) => sample.steps.find(([step]) => step === name)?.[1] ?? 0;
    lines.push(`  ${kb} steps now, p95: ${names.map((n) => `${n} ${percentile(now.samples.map((s) => stepTime(s, n)), 0.95).toFixed(1)}`).join(' | ')}`);
  }
  const [first] = documents[0];
  for (const label of labels) {
    const p = (name: string, share: number) => percentile(results.get(label)!.get(name)!.samples.map((s) => s.keystrokeToFrame), share);
    for (const [name] of documents.slice(1)) {
      lines.push(`${label}: p50 at ${name} / p50 at ${first} = ${(p(name, 0.5) / p(first, 0.5)).toFixed(2)} (goal ≤ 1.5); p95 at ${name} = ${p(name, 0.95).toFixed(1)} ms (goal ≤ 33)`);
    }
  }
  console.log(`\n${lines.join('\n')}\n`);
}, 3_600_000);
