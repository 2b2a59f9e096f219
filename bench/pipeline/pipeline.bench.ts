// One keystroke's whole content-change pipeline, and each of its steps, in the real program for
// documents of 10 KB, 100 KB and 1 MB. Also the time until the next frame has been drawn
// (style, layout and paint of what the steps changed). Medians of several keystrokes.
import { it } from 'vitest';
import { launch, newProfile } from '../../tests/e2e/app';
import { benchmarkSizes as sizes, makeDocument, median } from './corpus';

const keystrokes = Number(process.env.VELUMEN_BENCH_KEYSTROKES ?? 7);

it('pipeline', async () => {
  const profile = newProfile();
  const app = await launch(profile);
  const rows: string[] = [];
  await app.driver.manage().setTimeouts({ script: 600_000 });
  try {
    for (const size of sizes) {
      const text = makeDocument(size);
      const result = await app.driver.executeAsyncScript<[string, number[]][]>(
        `const [text, count, done] = arguments;
         const source = document.getElementById('source');
         const frame = () => new Promise((r) => requestAnimationFrame(() => setTimeout(r, 0)));
         (async () => {
           source.value = text;
           source.dispatchEvent(new Event('input'));
           await frame();
           const times = {};
           window.velumenPipelineTimings = {
             record(step, ms) { (times[step] ??= []).push(ms); },
           };
           for (let i = 0; i < count; i++) {
             const at = Math.floor(source.value.length / 2);
             source.setSelectionRange(at, at);
             const start = performance.now();
             source.setRangeText('x', at, at, 'end');
             source.dispatchEvent(new InputEvent('input', { inputType: 'insertText', data: 'x' }));
             const steps = performance.now();
             await frame();
             (times.pipeline ??= []).push(steps - start);
             (times.untilFrame ??= []).push(performance.now() - start);
           }
           delete window.velumenPipelineTimings;
           // Pairs keep the steps' order through the driver.
           done(Object.entries(times));
         })();`,
        text,
        keystrokes,
      );
      const cells = result.map(([step, values]) => `${step} ${median(values).toFixed(1)}`);
      rows.push(`${(size / 1000).toFixed(0).padStart(5)} KB: ${cells.join(' | ')}`);
    }
  } finally {
    await app.quit();
    profile.dispose();
  }
  console.log(`\npipeline, milliseconds, median of ${keystrokes} keystrokes\n${rows.join('\n')}\n`);
}, 600_000);
