// The rich-text editor in the real program for documents of 10 KB, 100 KB and 1 MB: entering it
// (the load, and until the next frame is drawn), one keystroke in it until the next frame, the
// change report that follows 200 ms later (its Markdown serialisation and the take), and leaving it (the take and the panes' catch-up).
// Medians of several keystrokes; the entry and the exit are measured once per size.
import { it } from 'vitest';
import { launch, newProfile } from '../../tests/e2e/app';
import { benchmarkSizes as sizes, makeDocument, median } from './corpus';

const keystrokes = Number(process.env.VELUMEN_BENCH_KEYSTROKES ?? 5);

it('wysiwyg', async () => {
  const profile = newProfile();
  const app = await launch(profile);
  const rows: string[] = [];
  await app.driver.manage().setTimeouts({ script: 600_000 });
  try {
    await app.driver.wait(
      async () => (await app.driver.executeScript<boolean>(`return !!document.querySelector('#milkdown .ProseMirror')`)),
      10_000,
    );
    for (const size of sizes) {
      const text = makeDocument(size);
      const result = await app.driver.executeAsyncScript<[string, number[]][] | string>(
        `const [text, count, done] = arguments;
         const source = document.getElementById('source');
         const select = document.getElementById('mode-select');
         const frame = () => new Promise((r) => requestAnimationFrame(() => setTimeout(r, 0)));
         const pause = (ms) => new Promise((r) => setTimeout(r, ms));
         const choose = (mode) => { select.value = mode; select.dispatchEvent(new Event('change')); };
         (async () => {
           source.value = text;
           source.dispatchEvent(new Event('input'));
           await frame();
           const times = {};
           const note = (step, ms) => (times[step] ??= []).push(ms);
           window.velumenPipelineTimings = { record: note };

           let start = performance.now();
           choose('wysiwyg');
           note('enter', performance.now() - start);
           await frame();
           note('enterUntilFrame', performance.now() - start);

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
           const taken = source.value.startsWith('x'.repeat(count)) || source.value.includes('x'.repeat(count));

           start = performance.now();
           choose('split');
           note('leave', performance.now() - start);
           await frame();
           note('leaveUntilFrame', performance.now() - start);
           delete window.velumenPipelineTimings;
           if (!taken) return done('the keystrokes never reached the source text');
           const shown = ['enter', 'loadWysiwyg', 'enterUntilFrame', 'keystroke', 'keystrokeUntilFrame', 'changeReport', 'leave', 'leaveUntilFrame'];
           done(shown.filter((k) => times[k]).map((k) => [k, times[k]]));
         })();`,
        text,
        keystrokes,
      );
      if (typeof result === 'string') throw new Error(`${size} bytes: ${result}`);
      const cells = result.map(([step, values]) => `${step} ${median(values).toFixed(1)}`);
      rows.push(`${(size / 1000).toFixed(0).padStart(5)} KB: ${cells.join(' | ')}`);
    }
  } finally {
    await app.quit();
    profile.dispose();
  }
  console.log(`\nWYSIWYG editor, milliseconds, median of ${keystrokes} keystrokes\n${rows.join('\n')}\n`);
}, 600_000);
