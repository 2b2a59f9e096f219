// The bridge and the local-file server under bad input: clear errors, and the host goes on.
import { copyFileSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { beforeAll, describe, expect, it } from 'vitest';
import { inPage, repoRoot, withApp } from './app';

describe('bridge and local files', () => {
  const app = withApp();
  let picture: string;
  let notes: string;

  beforeAll(async () => {
    picture = path.join(app.profile.home, 'C:\\pics 图 a b.png');
    copyFileSync(path.join(repoRoot, 'data/icons/velumen-lite-48.png'), picture);
    notes = path.join(app.profile.home, 'notes.md');
    writeFileSync(notes, '# private');
  });

  // Loads an image address in the page and reports its pixel width (0 when it failed).
  const imageWidth = (address: string) =>
    inPage<{ ok: number }>(
      app.driver,
      `const [src] = args;
       return await new Promise((resolve) => {
         const img = new Image();
         img.onload = () => resolve(img.naturalWidth);
         img.onerror = () => resolve(0);
         img.src = src;
       });`,
      address,
    );

  it('serves a picture named by its local-file address', async () => {
    const address = await app.driver.executeScript<string>('return velumenHost.localFileAddress(arguments[0])', picture);
    expect(address).toBe(`velumen://asset.localhost/${encodeURIComponent(picture)}`);
    expect((await imageWidth(address)).ok).toBe(48);
  });

  it('serves nothing for other files, missing files and malformed addresses', async () => {
    const address = (p: string) => `velumen://asset.localhost/${encodeURIComponent(p)}`;
    for (const bad of [
      address(notes),
      address(path.join(app.profile.home, 'missing.png')),
      'velumen://asset.localhost/%E0%zz.png',
      'velumen://asset.localhost/%',
    ]) {
      expect((await imageWidth(bad)).ok, bad).toBe(0);
    }
  });

  it('answers a 10 MB argument with an error text and keeps answering', async () => {
    const huge = await inPage<{ err?: string }>(
      app.driver,
      `return velumenHost.callCommand('read_file', { path: '/' + 'x'.repeat(10 * 1024 * 1024) });`,
    );
    expect(huge.err).toMatch(/\(os error \d+\)$/);
    const stat = await inPage<{ ok?: { exists: boolean } }>(
      app.driver,
      `return velumenHost.callCommand('file_stat', { path: args[0] });`,
      notes,
    );
    expect(stat.ok?.exists).toBe(true);
  });
});
