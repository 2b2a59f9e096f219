// A Chinese input method in the real window: pinyin composed through ibus with the libpinyin
// engine, typed as X key presses. GTK reaches ibus through its XIM server, since GTK's own ibus
// module is not among the packages we install. While a word is composed the pairs and lists stand still;
// the punctuation the engine commits (full-width brackets) closes and steps over as typed.
import { spawn, type ChildProcess } from 'node:child_process';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { By } from 'selenium-webdriver';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { ensureDisplay } from './display';
import { run, withApp } from './app';
import { setSource } from './page';

/** Starts `command` in its own process group and resolves with it and the first line it prints. */
function startPrinting(command: string, args: string[], env: NodeJS.ProcessEnv): Promise<[ChildProcess, string]> {
  return new Promise((resolve, reject) => {
    const child = spawn(command, args, { env, stdio: ['ignore', 'pipe', 'ignore'], detached: true });
    let out = '';
    child.stdout!.on('data', (chunk: Buffer) => {
      out += chunk.toString();
      if (out.includes('\n')) resolve([child, out.split('\n')[0].trim()]);
    });
    child.on('exit', (code) => reject(new Error(`${command} exited with ${code}`)));
  });
}

describe('typing through a Chinese input method', () => {
  const env: NodeJS.ProcessEnv = { LANG: 'zh_CN.UTF-8', GTK_IM_MODULE: 'xim', XMODIFIERS: '@im=ibus' };
  const started: ChildProcess[] = [];
  let home = '';

  beforeAll(async () => {
    const display = await ensureDisplay();
    home = mkdtempSync(path.join(tmpdir(), 'velumen-ibus-'));
    const base = { ...process.env, DISPLAY: display, HOME: home, XDG_CONFIG_HOME: path.join(home, 'config'), XDG_CACHE_HOME: path.join(home, 'cache') };
    const [bus, address] = await startPrinting('dbus-daemon', ['--session', '--nofork', '--print-address=1'], base);
    started.push(bus);
    const withBus = { ...base, DBUS_SESSION_BUS_ADDRESS: address };
    // Each daemon in its own process group: the helpers they start go with them.
    started.push(spawn('ibus-daemon', ['--replace', '--panel=disable', '--xim'], { env: withBus, stdio: 'ignore', detached: true }));
    let ibusAddress = '';
    let engine = '';
    // The daemon takes a moment to load its engines; the first choice of one may not take.
    for (let i = 0; i < 100 && engine !== 'libpinyin'; i++) {
      await new Promise((r) => setTimeout(r, 100));
      ibusAddress = (await run('ibus', ['address'], withBus).catch(() => '')).trim();
      if (!ibusAddress.startsWith('unix:')) continue;
      await run('ibus', ['engine', 'libpinyin'], withBus).catch(() => '');
      engine = (await run('ibus', ['engine'], withBus).catch(() => '')).trim();
    }
    expect(engine).toBe('libpinyin');
    Object.assign(env, { DBUS_SESSION_BUS_ADDRESS: address, IBUS_ADDRESS: ibusAddress });
  }, 60_000);

  afterAll(() => {
    for (const child of started.reverse()) if (child.pid && child.exitCode === null) process.kill(-child.pid);
    if (home) rmSync(home, { recursive: true, force: true });
  });

  // Registered after the clean-up, so the program quits before the daemons it talks to stop.
  const app = withApp(env);

  const js = <T>(script: string, ...args: unknown[]) => app.driver.executeScript<T>(script, ...args);
  const sourceState = () =>
    js<string>(`const v = window.velumenSource.text(); const [a] = window.velumenSource.selection(); return v.slice(0, a) + '‸' + v.slice(a);`);
  const xtype = (...args: string[]) => run('xdotool', args, { ...process.env, DISPLAY: app.display });

  it.each([
    ['a word composed inside a full-width pair, which then steps over', '说‸', [['type', '(nihao'], ['key', 'space'], ['type', ')']], '说（你好）‸'],
    ['Enter that commits the letters of a composition starts no list item', '- 项‸', [['type', 'nihao'], ['key', 'Return']], '- 项nihao‸'],
  ])('%s', async (_, before, presses, after) => {
    const caret = before.indexOf('‸');
    await setSource(app.driver, before.replace('‸', ''), caret);
    await app.driver.findElement(By.id('source')).click();
    await js(`window.velumenSource.select(arguments[0])`, caret);
    await js(`window.compositionsSeen = 0;
              document.getElementById('source').addEventListener('compositionstart', () => window.compositionsSeen++);`);
    for (const press of presses) await xtype(...press);
    await app.driver.wait(async () => (await sourceState()) === after, 5000).catch(() => undefined);
    expect(await sourceState()).toBe(after);
    // The engine composed in the page, rather than typing the letters through.
    expect(await js<number>('return window.compositionsSeen')).toBeGreaterThan(0);
  });
});
