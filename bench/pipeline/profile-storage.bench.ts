// The profile's disk while a document (1 MB unless VELUMEN_BENCH_STORAGE_SIZE says otherwise) is
// edited: the size of local storage's files (the engine keeps them as an SQLite database with a
// write-ahead log) and of the tab cache's own file in the data folder, after the edits, after a
// pause, after closing and after a restart. Each edit is one typed character, then a pause long
// enough for the tab cache's write it asks for.
//
// Seen here with the whole cache in local storage on every edit: 1.6 MiB after the document was
// put in, 153 MiB after 200 edits, the same 10 s later and after closing, folded back to 1.8 MiB
// only by the next start. The log grew by about the value's size (UTF-16) plus two 4 KiB pages on
// every write, whatever the value's size (40 KB values: 88 KiB a write; 900 bytes: 8 KiB), and
// the database itself never grew: nothing was ever copied back from the log while the program ran.
import { readdirSync, statSync } from 'node:fs';
import path from 'node:path';
import { it } from 'vitest';
import { launch, newProfile, type Profile } from '../../tests/e2e/app';
import { makeDocument } from './corpus';
import { programs, row, surface } from './programs';

const edits = Number(process.env.VELUMEN_BENCH_STORAGE_EDITS ?? 200);
const size = Number(process.env.VELUMEN_BENCH_STORAGE_SIZE ?? 1_000_000);
const sampleEvery = 25;
const sleep = (ms: number) => new Promise((r) => setTimeout(r, ms));
const mib = (bytes: number) => (bytes / 1024 / 1024).toFixed(1);

function filesUnder(folder: string): { name: string; size: number }[] {
  const found: { name: string; size: number }[] = [];
  let entries;
  try {
    entries = readdirSync(folder, { withFileTypes: true });
  } catch {
    return found;
  }
  for (const entry of entries) {
    const full = path.join(folder, entry.name);
    if (entry.isDirectory()) found.push(...filesUnder(full));
    else if (entry.isFile()) found.push({ name: full, size: statSync(full).size });
  }
  return found;
}

interface Sample {
  localStorage: number;
  wal: number;
  cacheFile: number;
}

function sample(profile: Profile): Sample {
  const data = path.join(profile.home, 'data', 'org.velumen.lite');
  const storage = filesUnder(path.join(data, 'localstorage'));
  return {
    localStorage: storage.reduce((sum, f) => sum + f.size, 0),
    wal: storage.filter((f) => f.name.endsWith('-wal')).reduce((sum, f) => sum + f.size, 0),
    cacheFile: filesUnder(data)
      .filter((f) => path.basename(f.name).startsWith('tab-cache'))
      .reduce((sum, f) => sum + f.size, 0),
  };
}

it('profile storage', async () => {
  const text = makeDocument(size);
  const table = new Map<string, Map<string, string>>();
  const labels: string[] = [];
  const put = (figure: string, label: string, value: string) => {
    if (!table.has(figure)) table.set(figure, new Map());
    table.get(figure)!.set(label, value);
  };
  const putSample = (when: string, label: string, s: Sample) => {
    put(`${when}: local storage, MiB`, label, mib(s.localStorage));
    put(`${when}: of it the write-ahead log, MiB`, label, mib(s.wal));
    put(`${when}: the tab cache's file, MiB`, label, mib(s.cacheFile));
  };
  for (const program of programs()) {
    labels.push(program.label);
    const profile = newProfile();
    try {
      let app = await launch(profile, {}, 20_000, program.binary);
      await app.driver.executeScript(`${surface}; surface.edit(arguments[0]); surface.focus();`, text);
      await sleep(3000);
      putSample('after the document is put in', program.label, sample(profile));
      let peak = 0;
      for (let i = 1; i <= edits; i++) {
        await app.driver.executeScript(
          `${surface}; surface.select(arguments[0]); surface.type('字');`,
          Math.floor(((i * 7919) % 1000) / 1000 * text.length),
        );
        await sleep(400);
        const s = sample(profile);
        peak = Math.max(peak, s.localStorage);
        if (i % sampleEvery === 0) console.log(`${program.label} edit ${i}: local storage ${mib(s.localStorage)} MiB (log ${mib(s.wal)}), cache file ${mib(s.cacheFile)} MiB`);
      }
      putSample(`after ${edits} edits`, program.label, sample(profile));
      put(`during the edits: local storage at its largest, MiB`, program.label, mib(peak));
      await sleep(10_000);
      putSample('10 s later', program.label, sample(profile));
      await app.quit();
      putSample('after closing', program.label, sample(profile));
      app = await launch(profile, {}, 60_000, program.binary);
      await sleep(3000);
      putSample('after starting again', program.label, sample(profile));
      await app.quit();
    } finally {
      profile.dispose();
    }
  }
  const lines = [`the profile's disk over ${edits} edits of a ${size}-byte document`, row('figure', labels), row('---', labels.map(() => '---'))];
  for (const [figure, values] of table) lines.push(row(figure, labels.map((label) => values.get(label) ?? '-')));
  console.log(`\n${lines.join('\n')}\n`);
}, 3_600_000);
