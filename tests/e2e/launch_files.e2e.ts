// Files named on the command line open as the open dialog's files do.
import { mkdirSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { launch, newProfile, NO_SUCH_FILE, type App, type Profile } from './app';
import { waitForState } from './files';

// "# 你好" in GB18030.
const GB_BYTES = Buffer.from([0x23, 0x20, 0xc4, 0xe3, 0xba, 0xc3]);

describe('starting with file names', () => {
  let profile: Profile;
  let folder: string;
  let app: App;

  beforeAll(async () => {
    profile = newProfile();
    folder = path.join(profile.home, 'docs');
    mkdirSync(path.join(folder, 'sub'), { recursive: true });
    writeFileSync(path.join(folder, 'a.md'), '# A\n');
    writeFileSync(path.join(folder, 'sub', '-b.md'), GB_BYTES);
    // Relative names are taken against the caller's working folder; "--" lets a name begin with "-".
    app = await launch(profile, {}, 20_000, undefined, {
      cwd: folder,
      args: ['a.md', '--', 'sub/-b.md', 'missing.md'],
    });
  });
  afterAll(async () => {
    await app?.quit();
    profile?.dispose();
  });

  it('opens each file in a tab, and shows the error of the one that is missing', async () => {
    const state = await waitForState(app.driver, (s) => s.status.startsWith('打开失败'));
    expect(state).toMatchObject({
      tabs: ['a.md', '*-b.md'],
      source: '# 你好',
      status: expect.stringMatching(new RegExp(`^打开失败：${NO_SUCH_FILE}$`)),
    });
    const paths = await app.driver.executeScript<string[]>(
      `return [...document.querySelectorAll('#tabs .tab-title')].map((t) => t.title)`,
    );
    expect(paths).toEqual([path.join(folder, 'a.md'), path.join(folder, 'sub', '-b.md')]);
    const recent = await app.driver.executeScript<string>(`return localStorage.getItem('scrivlet-recent')`);
    expect(JSON.parse(recent).map((e: { path: string }) => e.path)).toEqual([
      path.join(folder, 'sub', '-b.md'),
      path.join(folder, 'a.md'),
    ]);
  });
});
