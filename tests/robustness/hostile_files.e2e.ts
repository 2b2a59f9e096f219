// Files that are no text for the editor: a program, devices that never end, a pipe, a file of
// gigabytes, and a path that a NUL would cut short. Each is refused at once with a clear message,
// no tab is made for it, and the program goes on working (the files after it open, later calls
// are answered).
import { execFileSync } from 'node:child_process';
import { closeSync, constants, copyFileSync, mkdirSync, openSync, readFileSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { afterAll, afterEach, beforeAll, describe, expect, it } from 'vitest';
import { descendantPids, inPage, launch, newProfile, withApp, type App, type Profile } from '../e2e/app';
import { typeInSource, waitForState } from '../e2e/files';

/** The most memory any of the program's processes has held, in MiB. */
function peakMemoryMiB(pids: number[]): number {
  let peak = 0;
  for (const pid of pids) {
    try {
      const line = readFileSync(`/proc/${pid}/status`, 'utf8').match(/^VmHWM:\s+(\d+) kB$/m);
      if (line) peak = Math.max(peak, Number(line[1]) / 1024);
    } catch {
      // the process has ended
    }
  }
  return peak;
}

/** A pipe's readers and writers wait for each other in open: a second open from here lets a stuck one go. */
function unblockPipe(fifo: string): void {
  try {
    closeSync(openSync(fifo, constants.O_RDWR | constants.O_NONBLOCK));
  } catch {
    // gone already
  }
}

interface LaunchCase {
  name: string;
  /** The program's command line, from the files made in the fixture folder. */
  args: (files: Fixture) => string[];
  status: string | RegExp;
  /** The tabs afterwards, as pageState names them. */
  tabs?: string[];
}

interface Fixture {
  program: string;
  fifo: string;
  note: string;
  sparse: string;
}

// A window of ours holds about 210 MiB here (its largest process); reading /dev/zero grew by more
// than a gigabyte a second.
const MEMORY_LIMIT_MIB = 600;

const launchCases: LaunchCase[] = [
  { name: 'a copied executable', args: (f) => [f.program], status: /^打开失败：这不是文本文件：约 \d+% 的字节是控制字符$/ },
  { name: '/dev/zero', args: () => ['/dev/zero'], status: '打开失败：不是普通文件（设备）' },
  { name: '/dev/urandom', args: () => ['/dev/urandom'], status: '打开失败：不是普通文件（设备）' },
  {
    name: 'a FIFO, then a normal file',
    args: (f) => [f.fifo, f.note],
    status: '打开失败：不是普通文件（命名管道）',
    tabs: ['*note.md'],
  },
  { name: 'a 2 GiB sparse file', args: (f) => [f.sparse], status: '打开失败：文件太大（2.0 GiB），最多可打开 64 MiB' },
];

describe('hostile files named on the command line', () => {
  let fixture: Profile;
  let profile: Profile | undefined;
  let app: App | undefined;
  const files = {} as Fixture;

  beforeAll(() => {
    fixture = newProfile();
    const folder = path.join(fixture.home, 'files');
    mkdirSync(folder, { recursive: true });
    files.program = path.join(folder, 'program');
    copyFileSync('/usr/bin/ls', files.program);
    files.fifo = path.join(folder, 'pipe.md');
    execFileSync('mkfifo', [files.fifo]);
    files.note = path.join(folder, 'note.md');
    writeFileSync(files.note, '# 正常的文件\n');
    files.sparse = path.join(folder, 'huge.md');
    execFileSync('truncate', ['-s', '2G', files.sparse]);
  });
  afterEach(async () => {
    unblockPipe(files.fifo);
    await app?.quit();
    app = undefined;
    profile?.dispose();
  });
  afterAll(() => fixture?.dispose());

  it.each(launchCases.map((c) => [c.name, c] as const))('%s', async (_name, c) => {
    profile = newProfile();
    app = await launch(profile, {}, 20_000, undefined, { args: c.args(files) });
    const state = await waitForState(app.driver, (s) => s.status.startsWith('打开失败') && (!c.tabs || s.tabs.join() === c.tabs.join()));
    if (typeof c.status === 'string') expect(state.status).toBe(c.status);
    else expect(state.status).toMatch(c.status);
    if (c.tabs) {
      expect(state.tabs).toEqual(c.tabs);
      expect(state.source).toBe('# 正常的文件\n');
    } else {
      // Only the untitled document the program starts with.
      expect(state.tabs).toHaveLength(1);
      expect(state.source).toBe('');
    }
    expect(peakMemoryMiB(await descendantPids(app.driverPid))).toBeLessThan(MEMORY_LIMIT_MIB);
    // The window still works: typing shows, and the host still answers.
    await typeInSource(app.driver, 'ok');
    expect((await waitForState(app.driver, (s) => s.source.includes('ok'))).source).toContain('ok');
    const stat = await inPage<{ ok?: { exists: boolean } }>(app.driver, `return velumenHost.callCommand('file_stat', { path: args[0] });`, files.note);
    expect(stat.ok?.exists).toBe(true);
  });
});

interface PageCase {
  name: string;
  /** A page function body; `args[0]` is the fixture folder. It answers what the case compares. */
  body: string;
  expected: (folder: string) => unknown;
}

// Each call in the page is given a time after which it counts as unanswered, so that a hang
// shows as a difference instead of as a test that never ends.
const answered = `
  const within = (promise) => Promise.race([
    Promise.resolve(promise).then((ok) => ({ ok }), (err) => ({ err: String(err) })),
    new Promise((resolve) => setTimeout(() => resolve({ err: 'no answer' }), 8000)),
  ]);`;

const invalidArgument = expect.stringMatching(/ \(os error 22\)$/);

const pageCases: PageCase[] = [
  {
    name: 'four saves to a FIFO each fail, and a stamp and a save of a normal file are answered after them',
    body: `${answered}
      const [folder] = args;
      const saves = await Promise.all([1, 2, 3, 4].map((n) =>
        within(velumenHost.callCommand('save_file', { path: folder + '/pipe.md', content: 'text ' + n }))));
      const stat = await within(velumenHost.callCommand('file_stat', { path: folder + '/note.md' }));
      const save = await within(velumenHost.callCommand('save_file', { path: folder + '/saved.md', content: '# 保存\\n' }));
      return { saves, stat: stat.ok ? stat.ok.exists : stat, save };`,
    expected: (folder) => ({
      saves: Array(4).fill({ err: '不是普通文件（命名管道）' }),
      stat: true,
      save: { ok: `${folder}/saved.md` },
    }),
  },
  {
    name: 'the page reader refuses a path that a NUL would cut short, as the commands do',
    body: `${answered}
      const [folder] = args;
      const cut = folder + '/note.md\\u0000.png';
      return {
        reader: await within(window.__velumenReadDecoded(cut)),
        read: await within(velumenHost.callCommand('read_file', { path: cut })),
        open: await within(velumenHost.callCommand('open_by_path', { path: cut })),
        whole: (await within(window.__velumenReadDecoded(folder + '/note.md'))).ok,
      };`,
    expected: () => ({
      // The system's text for EINVAL, in the user's language.
      reader: { err: invalidArgument },
      read: { err: invalidArgument },
      open: { err: invalidArgument },
      whole: { content: '# 正常的文件\n', encoding: 'UTF-8', replaced: 0, nuls: 0 },
    }),
  },
];

describe('hostile files asked for by the page', () => {
  const app = withApp();
  let folder: string;

  beforeAll(() => {
    folder = path.join(app.profile.home, 'files');
    mkdirSync(folder, { recursive: true });
    execFileSync('mkfifo', [path.join(folder, 'pipe.md')]);
    writeFileSync(path.join(folder, 'note.md'), '# 正常的文件\n');
  });
  afterAll(() => unblockPipe(path.join(folder, 'pipe.md')));

  it.each(pageCases.map((c) => [c.name, c] as const))('%s', async (_name, c) => {
    const got = await inPage<{ ok?: unknown; err?: string }>(app.driver, c.body, folder);
    expect(got.err).toBeUndefined();
    expect(got.ok).toEqual(c.expected(folder));
  });
});
