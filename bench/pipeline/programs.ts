// The builds a benchmark compares: an earlier build made by bench/pipeline/baseline (when there
// is one), then this checkout's build, each measured in the same run.
import { existsSync } from 'node:fs';
import path from 'node:path';
import { binary, launch, newProfile, repoRoot, type App } from '../../tests/e2e/app';

export interface Program {
  label: string;
  binary: string;
}

export function programs(): Program[] {
  const baseline = path.resolve(repoRoot, process.env.VELUMEN_BENCH_BASELINE_DIR ?? 'build-baseline/src/build', 'velumen-lite');
  const all: Program[] = [];
  if (process.env.VELUMEN_BENCH_BASELINE !== 'none' && existsSync(baseline)) all.push({ label: 'before', binary: baseline });
  all.push({ label: 'now', binary });
  return all;
}

/**
 * Runs `measure` on each program in turn, each started on a fresh profile and given
 * `scriptTimeoutMs` for the page's scripts; answers what each measured, by label, in order.
 */
export async function inEachProgram<T>(scriptTimeoutMs: number, measure: (app: App, program: Program) => Promise<T>): Promise<Map<string, T>> {
  const results = new Map<string, T>();
  for (const program of programs()) {
    const profile = newProfile();
    const app = await launch(profile, {}, 20_000, program.binary);
    await app.driver.manage().setTimeouts({ script: scriptTimeoutMs });
    try {
      results.set(program.label, await measure(app, program));
    } finally {
      await app.quit();
      profile.dispose();
    }
  }
  return results;
}

/** Page-side helpers that drive the source pane of either build: a text area, or the editor view's automation handle. */
export const surface = `
const sourceElement = document.getElementById('source');
const handle = window.velumenSource;
const surface = {
  text: () => (handle ? handle.text() : sourceElement.value),
  edit: (text) => {
    if (handle) handle.edit(text);
    else { sourceElement.value = text; sourceElement.dispatchEvent(new Event('input')); }
  },
  select: (at) => (handle ? handle.select(at, at, true) : sourceElement.setSelectionRange(at, at)),
  focus: () => sourceElement.focus(),
  scroller: () => (handle ? document.querySelector('#source-wrap .cm-scroller') : sourceElement),
  // Input as the pane receives a user's: a text area edits natively; the editor view takes Enter
  // and Backspace through its keys and a paste through its paste handler.
  key: (key) => sourceElement.dispatchEvent(new KeyboardEvent('keydown', { key, bubbles: true, cancelable: true })),
  type: (text) => {
    if (!handle || (text.length === 1 && text !== '\\n')) document.execCommand('insertText', false, text);
    else if (text === '\\n') surface.key('Enter');
    else {
      const data = new DataTransfer();
      data.setData('text/plain', text);
      sourceElement.dispatchEvent(new ClipboardEvent('paste', { clipboardData: data, bubbles: true, cancelable: true }));
    }
  },
  erase: () => (handle ? surface.key('Backspace') : document.execCommand('delete')),
};
const frame = () => new Promise((r) => requestAnimationFrame(() => setTimeout(r, 0)));
// Waits until the page is quiet (ten frames in a row of at most 20 ms, or 15 s at most), so work
// left from putting a document in (a preview completing in the background) is not timed as typing.
const settle = async () => {
  const until = performance.now() + 15000;
  for (let quiet = 0; quiet < 10 && performance.now() < until; ) {
    const start = performance.now();
    await frame();
    quiet = performance.now() - start <= 20 ? quiet + 1 : 0;
  }
};
`;

/** A table row: the figure, its value for each program, and the goal. */
export function row(figure: string, values: string[], goal = ''): string {
  return `| ${figure} | ${values.join(' | ')} |${goal ? ` ${goal} |` : ''}`;
}

/** Page-side: the longest stretch the page's thread was busy for, watched for `ms` after the call. */
export const longestTask = `
const longestTask = (ms) => new Promise((resolve) => {
  const channel = new MessageChannel();
  const until = performance.now() + ms;
  let last = performance.now();
  let longest = 0;
  channel.port1.onmessage = () => {
    const now = performance.now();
    longest = Math.max(longest, now - last);
    last = now;
    if (now < until) channel.port2.postMessage(0);
    else resolve(longest);
  };
  channel.port2.postMessage(0);
});`;
