// Starts the real program through WebKitWebDriver and gives a WebDriver session on its page.
import { spawn, type ChildProcess } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { createServer } from 'node:net';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { Builder, type WebDriver } from 'selenium-webdriver';
import { afterAll, beforeAll } from 'vitest';
import { ensureDisplay } from './display';

export const repoRoot = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..', '..');
export const buildDir = path.resolve(repoRoot, process.env.VELUMEN_BUILD_DIR ?? 'build');
export const binary = path.join(buildDir, 'velumen-lite');

/**
 * The main window's name: the active document's title, then the program's (a chooser is named
 * after the program alone, and matches as well).
 */
export const WINDOW_NAME = 'velumen lite$';

/** The main window's X id, told from a chooser by the document title in its name. */
export async function mainWindowId(display: string): Promise<string> {
  const env = { ...process.env, DISPLAY: display };
  const ids = (await run('xdotool', ['search', '--onlyvisible', '--name', ' - velumen lite$'], env)).trim().split('\n');
  if (ids.length !== 1 || !ids[0]) throw new Error(`expected one main window, found ${ids.length}`);
  return ids[0];
}

export interface Profile {
  home: string;
  dispose(): void;
}

/** A fresh home with its own data folder, so every test's local storage starts empty. */
export function newProfile(): Profile {
  const home = mkdtempSync(path.join(tmpdir(), 'velumen-e2e-'));
  return { home, dispose: () => rmSync(home, { recursive: true, force: true, maxRetries: 10, retryDelay: 100 }) };
}

function freePort(): Promise<number> {
  return new Promise((resolve, reject) => {
    const probe = createServer();
    probe.listen(0, '127.0.0.1', () => {
      const address = probe.address();
      probe.close(() => (typeof address === 'object' && address ? resolve(address.port) : reject()));
    });
  });
}

async function waitForPort(port: number, driver: ChildProcess, log: () => string): Promise<void> {
  for (let i = 0; i < 100; i++) {
    if (driver.exitCode !== null) throw new Error(`WebKitWebDriver exited:\n${log()}`);
    try {
      const response = await fetch(`http://127.0.0.1:${port}/status`);
      if (response.ok) return;
    } catch {
      // not listening yet
    }
    await new Promise((r) => setTimeout(r, 100));
  }
  throw new Error(`WebKitWebDriver did not listen:\n${log()}`);
}

export interface App {
  driver: WebDriver;
  display: string;
  env: NodeJS.ProcessEnv;
  driverPid?: number;
  /** Closes the window the way a user does and waits for the program to end. */
  quit(): Promise<void>;
  log(): string;
}

/** The environment the program runs in: the profile's folders and the virtual display. */
export function programEnv(profile: Profile, display: string, extraEnv: NodeJS.ProcessEnv = {}): NodeJS.ProcessEnv {
  return {
    ...process.env,
    DISPLAY: display,
    HOME: profile.home,
    XDG_DATA_HOME: path.join(profile.home, 'data'),
    XDG_CACHE_HOME: path.join(profile.home, 'cache'),
    XDG_CONFIG_HOME: path.join(profile.home, 'config'),
    VELUMEN_AUTOMATION: '1',
    GDK_BACKEND: 'x11',
    NO_AT_BRIDGE: '1',
    MESA_SHADER_CACHE_DISABLE: 'true',
    ...extraEnv,
  };
}

export interface LaunchOptions {
  /** The program's command line after its name. */
  args?: string[];
  /** The program's working folder (relative file names are taken against it). */
  cwd?: string;
}

/**
 * `pageWaitMs` bounds the wait for the page to finish starting (long for a huge restored document);
 * `program` is the binary to start (a benchmark also starts an earlier build).
 */
export async function launch(
  profile: Profile,
  extraEnv: NodeJS.ProcessEnv = {},
  pageWaitMs = 20_000,
  program = binary,
  options: LaunchOptions = {},
): Promise<App> {
  const display = await ensureDisplay();
  const port = await freePort();
  const env = programEnv(profile, display, extraEnv);
  let output = '';
  // The driver starts the program, which inherits the driver's working folder.
  const driverProcess = spawn('WebKitWebDriver', [`--port=${port}`], {
    env,
    cwd: options.cwd,
    stdio: ['ignore', 'pipe', 'pipe'],
  });
  driverProcess.stdout!.on('data', (c: Buffer) => (output += c.toString()));
  driverProcess.stderr!.on('data', (c: Buffer) => (output += c.toString()));
  const log = () => output;
  await waitForPort(port, driverProcess, log);

  const capabilities = {
    browserName: 'velumen-lite',
    'webkitgtk:browserOptions': { binary: program, args: options.args ?? [] },
  };
  // A program that dies at start leaves new-session hanging: bound it.
  const session = new Builder().usingServer(`http://127.0.0.1:${port}`).withCapabilities(capabilities).build();
  let timer: NodeJS.Timeout | undefined;
  const timeout = new Promise<never>((_, reject) => {
    timer = setTimeout(() => reject(new Error(`no session within 30 s:\n${log()}`)), 30_000);
  });
  let driver: WebDriver;
  try {
    driver = await Promise.race([session, timeout]);
  } catch (error) {
    driverProcess.kill('SIGKILL');
    throw error;
  } finally {
    clearTimeout(timer);
  }
  await waitForPage(driver, pageWaitMs);

  return {
    driver,
    display,
    env,
    log,
    driverPid: driverProcess.pid,
    async quit() {
      const programs = await descendantPids(driverProcess.pid);
      try {
        await driver.quit();
      } catch {
        // the window may already be gone
      }
      await waitForExit(programs, 10_000);
      driverProcess.kill();
      await new Promise((r) => (driverProcess.exitCode !== null ? r(null) : driverProcess.on('exit', r)));
    },
  };
}

export interface Attached {
  driver: WebDriver;
  /** Ends the second driver; the program keeps running. */
  stop(): void;
}

/**
 * A new session on the program that `app` started, through a second driver attached to the
 * program's inspector server: the engine deletes a session whose page's process died.
 */
export async function attachAgain(app: App): Promise<Attached> {
  const program = await programPid(app);
  if (!program) throw new Error('the program is not running');
  const variable = 'WEBKIT_INSPECTOR_SERVER=';
  const server = readFileSync(`/proc/${program}/environ`, 'utf8')
    .split('\0')
    .find((entry) => entry.startsWith(variable))
    ?.slice(variable.length);
  if (!server) throw new Error('the program has no inspector server to attach to');
  const port = await freePort();
  let output = '';
  const driverProcess = spawn('WebKitWebDriver', [`--port=${port}`, `--target=${server}`], { stdio: ['ignore', 'pipe', 'pipe'] });
  driverProcess.stdout!.on('data', (c: Buffer) => (output += c.toString()));
  driverProcess.stderr!.on('data', (c: Buffer) => (output += c.toString()));
  const log = () => output;
  await waitForPort(port, driverProcess, log);
  const session = new Builder().usingServer(`http://127.0.0.1:${port}`).withCapabilities({ browserName: 'velumen-lite' }).build();
  let timer: NodeJS.Timeout | undefined;
  const timeout = new Promise<never>((_, reject) => {
    timer = setTimeout(() => reject(new Error(`no session within 30 s:\n${log()}`)), 30_000);
  });
  try {
    const driver = await Promise.race([session, timeout]);
    return { driver, stop: () => void driverProcess.kill() };
  } catch (error) {
    driverProcess.kill('SIGKILL');
    throw error;
  } finally {
    clearTimeout(timer);
  }
}

async function childPids(parent: number | undefined): Promise<number[]> {
  if (!parent) return [];
  try {
    return (await run('pgrep', ['-P', String(parent)], process.env)).trim().split('\n').filter(Boolean).map(Number);
  } catch {
    return [];
  }
}

/** The program and the web view's helper processes it started. */
export async function descendantPids(root: number | undefined): Promise<number[]> {
  const all: number[] = [];
  const queue = [root];
  while (queue.length) {
    for (const pid of await childPids(queue.shift())) {
      all.push(pid);
      queue.push(pid);
    }
  }
  return all;
}

/** Running, and not merely a zombie waiting for its parent to notice. */
function alive(pid: number): boolean {
  try {
    const stat = readFileSync(`/proc/${pid}/stat`, 'utf8');
    return stat.slice(stat.lastIndexOf(')') + 2, stat.lastIndexOf(')') + 3) !== 'Z';
  } catch {
    return false;
  }
}

/** Waits until the processes have ended. */
export async function waitForExit(pids: number[], limitMs: number): Promise<void> {
  const until = Date.now() + limitMs;
  while (pids.some(alive) && Date.now() < until) await new Promise((r) => setTimeout(r, 50));
}

/** The pid of the program itself (the driver's child). */
export async function programPid(app: { driverPid?: number }): Promise<number | undefined> {
  return (await childPids(app.driverPid))[0];
}

/** Waits until the page's own script has started (the host facilities exist and the page is complete). */
export async function waitForPage(driver: WebDriver, timeoutMs = 20_000): Promise<void> {
  await driver.wait(
    async () =>
      (await driver.executeScript<boolean>(
        'return document.readyState === "complete" && !!window.velumenHost',
      )) === true,
    timeoutMs,
  );
}

/** Runs an asynchronous page function and returns what it resolves with (or its rejection text). */
export async function inPage<T>(driver: WebDriver, body: string, ...args: unknown[]): Promise<T> {
  return driver.executeAsyncScript<T>(
    `const done = arguments[arguments.length - 1];
     const args = Array.prototype.slice.call(arguments, 0, -1);
     (async (...args) => { ${body} })(...args).then(
       (value) => done({ ok: value === undefined ? null : value }),
       (error) => done({ err: String(error) }));`,
    ...args,
  );
}

export interface Ended {
  code: number | null;
  signal: NodeJS.Signals | null;
  output: string;
}

/**
 * Starts the program once more, directly, on the same profile and display as `app` (a second
 * start from a terminal or a file manager) and waits until it ends.
 */
export function startAgain(app: Pick<App, 'env'>, args: string[] = [], cwd?: string, limitMs = 40_000): Promise<Ended> {
  return new Promise((resolve, reject) => {
    const child = spawn(binary, args, { env: app.env, cwd, stdio: ['ignore', 'pipe', 'pipe'] });
    let output = '';
    child.stdout!.on('data', (c: Buffer) => (output += c.toString()));
    child.stderr!.on('data', (c: Buffer) => (output += c.toString()));
    const timer = setTimeout(() => {
      child.kill('SIGKILL');
      reject(new Error(`the second start did not end within ${limitMs} ms:\n${output}`));
    }, limitMs);
    child.on('exit', (code, signal) => {
      clearTimeout(timer);
      resolve({ code, signal, output });
    });
  });
}

export function run(command: string, args: string[], env: NodeJS.ProcessEnv): Promise<string> {
  return new Promise((resolve, reject) => {
    const child = spawn(command, args, { env, stdio: ['ignore', 'pipe', 'pipe'] });
    let out = '';
    let err = '';
    child.stdout!.on('data', (c: Buffer) => (out += c.toString()));
    child.stderr!.on('data', (c: Buffer) => (err += c.toString()));
    child.on('exit', (code) => (code === 0 ? resolve(out) : reject(new Error(`${command} ${args.join(' ')}: ${err}`))));
  });
}

/**
 * Closes the main window the way a window manager's close button does (a WM_DELETE_WINDOW
 * message), waits for the program and its helper processes to end, and stops the driver.
 * Answers how long the program took to end.
 */
export async function closeWindow(app: App): Promise<number> {
  const program = await programPid(app);
  if (!program) throw new Error('the program is not running');
  const all = [program, ...(await descendantPids(program))];
  const env = { ...process.env, DISPLAY: app.display };
  const window = await mainWindowId(app.display);
  const sentAt = Date.now();
  await run(path.join(buildDir, 'tests/e2e/velumen-close-window'), [window], env);
  await waitForExit(all, 10_000);
  const endedAt = Date.now();
  const left = all.filter(alive).map((pid) => readFileSync(`/proc/${pid}/cmdline`, 'utf8').replace(/\0/g, ' '));
  if (left.length) throw new Error(`still running after the window was closed: ${left.join('; ')}`);
  if (app.driverPid) process.kill(app.driverPid, 'SIGTERM');
  return endedAt - sentAt;
}

/**
 * Prepares to end the program with SIGKILL, as a crash would (with `everything`, its web view's
 * helper processes too): the processes are looked up now, so the returned function sends the
 * signal at once. That function waits for the processes to end, stops the driver (the session
 * is gone after this) and answers the time of the signal.
 */
export async function programKiller(app: App, everything = false): Promise<() => Promise<number>> {
  const pid = await programPid(app);
  if (!pid) throw new Error('the program is not running');
  const all = await descendantPids(app.driverPid);
  return async () => {
    const sentAt = Date.now();
    for (const target of everything ? all : [pid]) process.kill(target, 'SIGKILL');
    await waitForExit(all, 10_000);
    if (app.driverPid) process.kill(app.driverPid, 'SIGTERM');
    return sentAt;
  };
}

/**
 * One program with a fresh profile for the whole describe block: started before its tests and
 * closed after them. The returned object stands for that program once it has started.
 */
export function withApp(
  env: NodeJS.ProcessEnv = {},
): App & { readonly profile: Profile; restart(): Promise<void> } {
  let app: App | undefined;
  let profile: Profile | undefined;
  beforeAll(async () => {
    profile = newProfile();
    app = await launch(profile, env);
  });
  afterAll(async () => {
    await app?.quit();
    profile?.dispose();
  });
  const started = () => {
    if (!app) throw new Error('the program has not started');
    return app;
  };
  return {
    get driver() { return started().driver; },
    get display() { return started().display; },
    get env() { return started().env; },
    get driverPid() { return started().driverPid; },
    get profile() { return profile!; },
    log: () => started().log(),
    quit: () => started().quit(),
    /** Closes the window and starts the program again on the same profile. */
    async restart() {
      await started().quit();
      app = await launch(profile!, env);
    },
  };
}

/**
 * The system's text for a missing file, as a pattern: the C library says it in the program's
 * language, which is English or Chinese as the test's locale gives.
 */
export const NO_SUCH_FILE = '(?:No such file or directory|没有那个文件或目录) \\(os error 2\\)';
