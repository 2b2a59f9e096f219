// The picture server serves pictures only, told by their bytes: a file or a symbolic link named
// like a picture whose bytes are something else shows no picture in the preview, and a picture
// shows whatever its name says.
import { copyFileSync, mkdirSync, symlinkSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { beforeAll, describe, expect, it } from 'vitest';
import { repoRoot, withApp } from '../e2e/app';
import { js, setSource } from '../e2e/page';

describe('local pictures in the preview', () => {
  const app = withApp();
  let dir: string;

  beforeAll(() => {
    dir = path.join(app.profile.home, 'pictures');
    mkdirSync(dir);
    const icons = path.join(repoRoot, 'data/icons');
    copyFileSync(path.join(icons, 'velumen-lite-48.png'), path.join(dir, 'real.png'));
    writeFileSync(path.join(dir, 'notes.txt'), '# private notes\nnot a picture\n');
    symlinkSync(path.join(dir, 'notes.txt'), path.join(dir, 'link-to-text.png'));
    symlinkSync(path.join(dir, 'real.png'), path.join(dir, 'link-to-real.png'));
    writeFileSync(path.join(dir, 'text.png'), '# private notes\n');
    writeFileSync(path.join(dir, 'empty.png'), '');
    // Served as what its bytes are, an SVG picture, it shows; typed by its name, it would not.
    copyFileSync(path.join(icons, 'velumen-lite.svg'), path.join(dir, 'drawing.png'));
  });

  /** Each picture's width once every picture of the preview has loaded or failed (0 when failed). */
  async function widths(): Promise<Record<string, number>> {
    let seen: Record<string, number> | null = null;
    await app.driver.wait(async () => {
      seen = await js<Record<string, number> | null>(
        app.driver,
        `const images = [...document.querySelectorAll('#preview img')];
         if (images.length === 0 || images.some((img) => !img.complete)) return null;
         return Object.fromEntries(images.map((img) => [img.alt, img.naturalWidth]));`,
      );
      return seen !== null;
    }, 20_000);
    return seen!;
  }

  it('shows pictures by their bytes, and nothing for what is no picture', async () => {
    const names = ['real', 'link-to-real', 'drawing', 'link-to-text', 'text', 'empty'];
    await setSource(app.driver, names.map((name) => `![${name}](<${path.join(dir, `${name}.png`)}>)`).join('\n\n'));
    const seen = await widths();
    expect(seen).toEqual({ real: 48, 'link-to-real': 48, drawing: 256, 'link-to-text': 0, text: 0, empty: 0 });
  });
});
