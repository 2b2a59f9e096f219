// One window per profile: a later start hands its files to the running window and ends; a killed
// program's leftovers do not keep the next start out; starts at the same moment give one window;
// callers that misbehave on the socket neither stop the window nor the starts after them.
import { spawn, type ChildProcess } from 'node:child_process';
import { existsSync, mkdirSync, writeFileSync } from 'node:fs';
import { connect, type Socket } from 'node:net';
import path from 'node:path';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import {
  binary,
  descendantPids,
  launch,
  newProfile,
  programEnv,
  programKiller,
  run,
  startAgain,
  waitForExit,
  type App,
  type Profile,
} from '../e2e/app';
import { ensureDisplay } from '../e2e/display';
import { waitForState } from '../e2e/files';

const REDIRECTED = '程序已在运行，已切换到此窗口';
const sleep = (ms: number) => new Promise((r) => setTimeout(r, ms));

const dataFolder = (profile: Profile) => path.join(profile.home, 'data', 'org.velumen.lite');
const socketPath = (profile: Profile) => path.join(dataFolder(profile), 'instance.socket');

async function visibleWindows(display: string): Promise<string[]> {
  try {
    const found = await run('xdotool', ['search', '--onlyvisible', '--name', ' - velumen lite$'], { ...process.env, DISPLAY: display });
    return found.trim().split('\n').filter(Boolean);
  } catch {
    return []; // xdotool fails when nothing matches
  }
}

async function waitFor<T>(what: string, probe: () => Promise<T>, done: (value: T) => boolean, limitMs = 15_000): Promise<T> {
  const until = Date.now() + limitMs;
  let value = await probe();
  while (!done(value)) {
    if (Date.now() > until) throw new Error(`${what}: still ${JSON.stringify(value)}`);
    await sleep(100);
    value = await probe();
  }
  return value;
}

/** Writes `bytes` to the profile's socket and answers what comes back before it closes. */
function talk(profile: Profile, bytes: string | Buffer): Promise<string> {
  return new Promise((resolve, reject) => {
    const socket = connect(socketPath(profile));
    let answer = '';
    const timer = setTimeout(() => {
      socket.destroy();
      reject(new Error(`no end of the answer: ${JSON.stringify(answer)}`));
    }, 15_000);
    socket.on('data', (chunk) => (answer += chunk.toString()));
    // The window may close while the rest of an oversized request is still being written.
    socket.on('error', () => undefined);
    socket.on('close', () => {
      clearTimeout(timer);
      resolve(answer);
    });
    socket.write(bytes);
  });
}

/** Whether anybody accepts a connection on the profile's socket. */
function connects(profile: Profile): Promise<boolean> {
  return new Promise((resolve) => {
    const socket = connect(socketPath(profile));
    socket.on('connect', () => {
      socket.destroy();
      resolve(true);
    });
    socket.on('error', () => resolve(false));
  });
}

describe('a second start on a profile that has a window', () => {
  let profile: Profile;
  let app: App;
  let docs: string;

  beforeAll(async () => {
    profile = newProfile();
    docs = path.join(profile.home, 'docs');
    mkdirSync(docs);
    app = await launch(profile);
  });
  afterAll(async () => {
    await app?.quit();
    profile?.dispose();
  });

  it('brings the window back, says so in its status line, and ends', async () => {
    const [window] = await visibleWindows(app.display);
    expect(window).toBeDefined();
    // Without a window manager, unmapping stands in for a window the user put out of sight.
    await run('xdotool', ['windowunmap', window], { ...process.env, DISPLAY: app.display });
    await waitFor('the window is hidden', () => visibleWindows(app.display), (w) => w.length === 0);

    const second = await startAgain(app);
    expect(second).toEqual({ code: 0, signal: null, output: '' });
    expect(await waitFor('the window is back', () => visibleWindows(app.display), (w) => w.length > 0)).toEqual([window]);
    const state = await waitForState(app.driver, (s) => s.status === REDIRECTED);
    expect(state).toMatchObject({ status: REDIRECTED, tabs: ['*未命名.md'] });
  });

  it("opens a second start's file, named relative to that start's folder, in the running window", async () => {
    writeFileSync(path.join(docs, 'c.md'), '# C\n');
    const second = await startAgain(app, ['c.md'], docs);
    expect(second).toMatchObject({ code: 0, signal: null });
    const state = await waitForState(app.driver, (s) => s.status.startsWith('已打开'));
    expect(state).toMatchObject({ tabs: ['*c.md'], source: '# C\n', status: `已打开 ${path.join(docs, 'c.md')}` });
    expect(await visibleWindows(app.display)).toHaveLength(1);
  });

  it('answers malformed requests, drops oversized ones, and keeps serving while a caller says nothing', async () => {
    const silent: Socket = connect(socketPath(profile));
    silent.on('error', () => undefined);
    try {
      expect(await talk(profile, 'not json\n')).toBe('error: the request is not JSON\n');
      expect(await talk(profile, '{"files":["relative.md"]}\n')).toBe('error: a file name is not absolute\n');
      expect(await talk(profile, Buffer.alloc(2 << 20, 'x'))).toBe('error: the request is too long\n');

      writeFileSync(path.join(docs, 'd.md'), '# D\n');
      const second = await startAgain(app, [path.join(docs, 'd.md')]);
      expect(second).toMatchObject({ code: 0, signal: null });
      const state = await waitForState(app.driver, (s) => s.tabs.includes('*d.md'));
      expect(state.tabs).toEqual(['c.md', '*d.md']);
    } finally {
      silent.destroy();
    }
  });
});

describe('a program killed with its whole process tree', () => {
  it('leaves a lock and a dead socket that do not keep the next start out', async () => {
    const profile = newProfile();
    let again: App | undefined;
    try {
      const first = await launch(profile);
      await (await programKiller(first, true))();
      // The leftovers are there, and once the last of its threads has gone nobody accepts on
      // the socket (a killed leader can look ended while its threads still hold its files).
      expect(existsSync(path.join(dataFolder(profile), 'instance.lock'))).toBe(true);
      expect(existsSync(socketPath(profile))).toBe(true);
      await waitFor('the socket is dead', () => connects(profile), (accepted) => !accepted, 10_000);

      writeFileSync(path.join(profile.home, 'e.md'), '# E\n');
      again = await launch(profile, {}, 20_000, undefined, { args: [path.join(profile.home, 'e.md')] });
      expect((await waitForState(again.driver, (s) => s.status.startsWith('已打开'))).tabs).toEqual(['*e.md']);
      // The new window listens on the socket in its turn.
      expect(await startAgain(again)).toMatchObject({ code: 0, signal: null });
      expect((await waitForState(again.driver, (s) => s.status === REDIRECTED)).status).toBe(REDIRECTED);
    } finally {
      await again?.quit();
      profile.dispose();
    }
  });
});

describe('starts at the same moment on one profile', () => {
  it.each([2, 3])('give one window when %i start together', async (count) => {
    const profile = newProfile();
    const env = programEnv(profile, await ensureDisplay(), { VELUMEN_AUTOMATION: '0' });
    const programs: ChildProcess[] = [];
    const ended = new Map<number, number | null>();
    try {
      for (let i = 0; i < count; i++) {
        const child = spawn(binary, [], { env, stdio: 'ignore' });
        child.on('exit', (code) => ended.set(child.pid!, code));
        programs.push(child);
      }
      await waitFor('all but one start end', async () => ended.size, (n) => n >= count - 1, 40_000);
      const windows = await waitFor('a window shows', () => visibleWindows(env.DISPLAY!), (w) => w.length > 0, 40_000);
      await sleep(1000); // a second window would have had time to appear
      expect(await visibleWindows(env.DISPLAY!)).toEqual(windows);
      expect(windows).toHaveLength(1);
      expect([...ended.values()]).toEqual(Array(count - 1).fill(0));
    } finally {
      for (const child of programs) {
        if (ended.has(child.pid!)) continue;
        const all = [child.pid!, ...(await descendantPids(child.pid))];
        for (const pid of all) process.kill(pid, 'SIGKILL');
        await waitForExit(all, 10_000);
      }
      profile.dispose();
    }
  });
});
