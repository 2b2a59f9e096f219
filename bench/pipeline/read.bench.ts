// Reading a large file in the real program: the time the page waits for read_file's text (read in
// the page's own process when the page reader is loaded), the same asked of the program's command
// directly, the host's own read-and-decode of the same file (bench-read-decode) and, for the JSON
// route the text no longer takes, what parsing an equivalent envelope alone costs in this page.
// Medians of a few runs per file.
import { execFileSync } from 'node:child_process';
import { writeFileSync } from 'node:fs';
import path from 'node:path';
import { it } from 'vitest';
import { buildDir, launch, newProfile } from '../../tests/e2e/app';
import { median } from './corpus';

const runs = Number(process.env.VELUMEN_BENCH_READ_RUNS ?? 5);
const sizes = (process.env.VELUMEN_BENCH_READ_SIZES ?? '1000000,10000000').split(',').map(Number);

const asciiLine = 'The editor keeps every document in a tab and saves it after a change; see [the manual](x).\n';
const chineseLine = '编辑器把源文本和预览并排显示，修改会立即反映在右侧。表格、列表和代码块是技术文档中最常见的结构。\n';

/** About `bytes` bytes of UTF-8 made of whole lines. */
function textOf(line: string, bytes: number): string {
  return line.repeat(Math.max(1, Math.round(bytes / Buffer.byteLength(line))));
}

const inPage = `
const [files, runs, done] = arguments;
(async () => {
  const report = [];
  for (const file of files) {
    const read = [];
    const parse = [];
    let text = '';
    for (let i = 0; i < runs; i++) {
      const start = performance.now();
      text = await window.velumenHost.callCommand('read_file', { path: file });
      read.push(performance.now() - start);
    }
    const command = [];
    const channel = window.webkit.messageHandlers.velumen;
    for (let i = 0; i < runs; i++) {
      const start = performance.now();
      const answer = await channel.postMessage(JSON.stringify({ command: 'read_file', args: { path: file } }));
      command.push(performance.now() - start);
      if (answer.ok.length !== text.length) throw new Error('the command answered another text');
    }
    const envelope = JSON.stringify({ ok: text });
    for (let i = 0; i < runs; i++) {
      const start = performance.now();
      if (JSON.parse(envelope).ok.length !== text.length) throw new Error('parse');
      parse.push(performance.now() - start);
    }
    report.push({ file, length: text.length, read, command, parse });
  }
  done(report);
})().catch((error) => done(String(error)));`;

it('read', async () => {
  const profile = newProfile();
  const cell = (values: number[]) => `${median(values).toFixed(1)} (${values.map((v) => v.toFixed(0)).join(', ')})`;
  try {
    const files: { file: string; name: string; length: number }[] = [];
    for (const size of sizes) {
      for (const [kind, line] of [['ASCII', asciiLine], ['Chinese', chineseLine]] as const) {
        const text = textOf(line, size);
        const file = path.join(profile.home, `${kind}-${size}.md`);
        writeFileSync(file, text);
        files.push({ file, name: `${(size / 1e6).toFixed(0)} MB ${kind}`, length: text.length });
      }
    }
    const decoded = new Map<string, number>();
    const decodeOut = execFileSync(path.join(buildDir, 'bench/read/bench-read-decode'), [String(runs), ...files.map((f) => f.file)]);
    for (const line of decodeOut.toString().trim().split('\n')) {
      const [ms, file] = [line.slice(0, line.indexOf(' ')), line.slice(line.indexOf(' ') + 1)];
      decoded.set(file, Number(ms));
    }

    const app = await launch(profile);
    let report: { file: string; length: number; read: number[]; command: number[]; parse: number[] }[] | string;
    try {
      await app.driver.manage().setTimeouts({ script: 600_000 });
      report = await app.driver.executeAsyncScript(inPage, files.map((f) => f.file), runs);
    } catch (error) {
      console.log(app.log());
      throw error;
    } finally {
      await app.quit();
    }
    if (typeof report === 'string') throw new Error(report);
    const lines = report.map((r, i) => {
      const f = files[i];
      if (r.length !== f.length) throw new Error(`${f.name}: ${r.length} characters arrived, ${f.length} expected`);
      return `${f.name}: page read_file ${cell(r.read)} | the command directly ${cell(r.command)} | host read-and-decode ${decoded.get(f.file)!.toFixed(1)} | JSON.parse of an equivalent envelope ${cell(r.parse)}`;
    });
    console.log(`\nreading a file, milliseconds, median (runs)\n${lines.join('\n')}\n`);
  } finally {
    profile.dispose();
  }
}, 1_800_000);
