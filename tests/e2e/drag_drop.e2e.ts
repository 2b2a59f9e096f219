// File drops reach the page as records; the view never navigates to a dropped file.
import { spawn, type ChildProcess } from 'node:child_process';
import { mkdirSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { afterAll, beforeAll, beforeEach, describe, expect, it } from 'vitest';
import { buildDir, inPage, launch, newProfile, run, type App, type Profile } from './app';

interface DragRecord {
  type: string;
  paths?: string[];
  position?: { x: number; y: number };
}

describe('file drag-and-drop', () => {
  let profile: Profile;
  let app: App;
  let source: ChildProcess;
  let files: string[];

  beforeAll(async () => {
    profile = newProfile();
    app = await launch(profile);
    const folder = path.join(profile.home, '图片 folder');
    mkdirSync(folder);
    files = [path.join(folder, 'first.png'), path.join(folder, 'second b.jpg')];
    for (const file of files) writeFileSync(file, 'not really a picture');
    // The source sits right of the program's window (which the X server puts at the origin).
    source = spawn(path.join(buildDir, 'tests/e2e/velumen-drag-source'), ['1300', '100', ...files], {
      env: { ...process.env, DISPLAY: app.display },
      stdio: ['ignore', 'pipe', 'inherit'],
    });
    await new Promise<void>((resolve, reject) => {
      source.stdout!.on('data', (c: Buffer) => c.toString().includes('ready') && resolve());
      source.on('exit', (code) => reject(new Error(`drag source exited with ${code}`)));
    });
  });
  afterAll(async () => {
    source?.kill();
    await app?.quit();
    profile?.dispose();
  });

  beforeEach(async () => {
    await inPage(app.driver, `
      window.__dragRecords = [];
      if (!window.__dragSubscribed) {
        window.__dragSubscribed = true;
        await velumenHost.subscribeDragDrop((record) => window.__dragRecords.push(record));
      }`);
  });

  const drag = (...moves: string[]) =>
    run('xdotool', ['mousemove', '1400', '200', 'mousedown', '1', 'sleep', '0.2',
      'mousemove', '1390', '205', 'sleep', '0.2', ...moves, 'mouseup', '1', 'sleep', '0.5'],
      { ...process.env, DISPLAY: app.display });

  const records = async (): Promise<DragRecord[]> =>
    app.driver.executeScript<DragRecord[]>('return window.__dragRecords');

  it('delivers one drop record with both paths in order and stays on the page', async () => {
    const before = await app.driver.getCurrentUrl();
    await drag('mousemove', '1100', '300', 'sleep', '0.3', 'mousemove', '600', '400', 'sleep', '0.3',
      'mousemove', '610', '420', 'sleep', '0.3');
    const got = await records();
    const types = got.map((r) => r.type);
    expect(types[0]).toBe('enter');
    expect(types.filter((t) => t === 'drop')).toHaveLength(1);
    expect(types.at(-1)).toBe('drop');
    expect(types).not.toContain('leave');
    const drop = got.at(-1)!;
    expect(drop.paths).toEqual(files);
    expect(drop.position).toEqual({ x: 610, y: 420 });
    expect(got[0].paths).toEqual(files);
    expect(await app.driver.getCurrentUrl()).toBe(before);
  });

  it('delivers enter, over and leave but no drop when the drag goes away again', async () => {
    await drag('mousemove', '1100', '300', 'sleep', '0.3', 'mousemove', '600', '400', 'sleep', '0.3',
      'mousemove', '620', '400', 'sleep', '0.3', 'mousemove', '1400', '150', 'sleep', '0.5');
    const types = (await records()).map((r) => r.type);
    expect(types[0]).toBe('enter');
    expect(types).toContain('over');
    expect(types.at(-1)).toBe('leave');
    expect(types).not.toContain('drop');
    for (const record of await records()) {
      if (record.type === 'over') expect(record.position).toBeDefined();
    }
  });
});
