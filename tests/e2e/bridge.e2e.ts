// The bridge and the local-file server under bad input: clear errors, and the host goes on.
import { copyFileSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { beforeAll, describe, expect, it } from 'vitest';
import { inPage, NO_SUCH_FILE, repoRoot, withApp } from './app';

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

  it('hands the text of a file to the page exactly, whatever its characters and encoding', async () => {
    // What the decoders can give: U+0000, U+FFFD, astral characters, CR, quotes, backslashes,
    // line separators and markup that a script would end on; and U+FEFF after a byte-order mark.
    const text = '\u0000a\r\n"\'\\</script><!--\u2028\u2029\uD83D\uDE00 中文\uFFFD\u007F\u0001' + 'x'.repeat(70_000) + '\u0000';
    const cases: { name: string; bytes: Buffer; text: string; encoding: string }[] = [
      { name: 'utf8.md', bytes: Buffer.from(text, 'utf8'), text, encoding: 'UTF-8' },
      { name: 'bom.md', bytes: Buffer.from('\uFEFF\uFEFF' + text, 'utf8'), text: '\uFEFF' + text, encoding: 'UTF-8 BOM' },
      // A stray byte makes the file GB18030; 0x80 decodes to U+20AC there.
      { name: 'gb.md', bytes: Buffer.concat([Buffer.from([0x80, 0xff]), Buffer.from('"\\</script>\r')]), text: '\u20AC\uFFFD"\\</script>\r', encoding: 'GB18030' },
      {
        name: 'utf16.md',
        bytes: Buffer.concat([Buffer.from([0xff, 0xfe]), Buffer.from('\u0000\uD83D\uDE00\r"', 'utf16le'), Buffer.from([0x00, 0xdc])]),
        text: '\u0000\uD83D\uDE00\r"\uFFFD',
        encoding: 'UTF-16 LE',
      },
    ];
    for (const c of cases) {
      const file = path.join(app.profile.home, c.name);
      writeFileSync(file, c.bytes);
      // Compared in the page, code unit by code unit, so the WebDriver transport cannot hide a change.
      // The page reads in its own process; the program's commands, asked directly, answer the same.
      type Routes = { read: number; opened: number; keys: string[]; encoding: string; commandRead: number; commandOpened: number; commandEncoding: string };
      const got = await inPage<{ ok?: Routes; err?: string }>(
        app.driver,
        `const [file, expected] = args;
         const firstDifference = (text) => {
           if (typeof text !== 'string') return -2;
           for (let i = 0; i < Math.max(text.length, expected.length); i++) {
             if (text.charCodeAt(i) !== expected[i]) return i;
           }
           return -1;
         };
         const command = async (name) => (await window.webkit.messageHandlers.velumen.postMessage(JSON.stringify({ command: name, args: { path: file } }))).ok;
         const read = await velumenHost.callCommand('read_file', { path: file });
         const opened = await velumenHost.callCommand('open_by_path', { path: file });
         const commandOpened = await command('open_by_path');
         return {
           read: firstDifference(read), opened: firstDifference(opened.content), keys: Object.keys(opened), encoding: opened.encoding,
           commandRead: firstDifference(await command('read_file')), commandOpened: firstDifference(commandOpened[2]), commandEncoding: commandOpened[4],
         };`,
        file,
        Array.from({ length: c.text.length }, (_, i) => c.text.charCodeAt(i)),
      );
      expect(got.err, c.name).toBeUndefined();
      expect(got.ok, c.name).toEqual({ read: -1, opened: -1, keys: ['content', 'encoding', 'replaced', 'nuls'], encoding: c.encoding, commandRead: -1, commandOpened: -1, commandEncoding: c.encoding });
    }
  });

  it('reads files in the process of the page, for the page alone', async () => {
    expect(await app.driver.executeScript('return typeof window.__velumenReadDecoded')).toBe('function');
    // Only the page's main frame gets it: not a frame inside it.
    const framed = await inPage<{ ok?: string }>(
      app.driver,
      `const frame = document.createElement('iframe');
       frame.src = 'about:blank';
       document.body.appendChild(frame);
       await new Promise((resolve) => setTimeout(resolve, 100));
       const kind = typeof frame.contentWindow.__velumenReadDecoded;
       frame.remove();
       return kind;`,
    );
    expect(framed.ok).toBe('undefined');
  });

  it('rejects with the plain error text, for a missing file and a path that cannot be sent', async () => {
    const missing = path.join(app.profile.home, 'missing "dir"', 'gone.md');
    for (const command of ['read_file', 'open_by_path']) {
      const got = await inPage<{ err?: unknown }>(app.driver, `return velumenHost.callCommand(args[0], { path: args[1] });`, command, missing);
      expect(got.err, command).toMatch(new RegExp(`^${NO_SUCH_FILE}$`));
      const direct = await inPage<{ ok?: unknown }>(
        app.driver,
        `return (await window.webkit.messageHandlers.velumen.postMessage(JSON.stringify({ command: args[0], args: { path: args[1] } }))).err;`,
        command,
        missing,
      );
      expect(direct.ok, command).toMatch(new RegExp(`^${NO_SUCH_FILE}$`));
    }
    // A lone surrogate cannot be sent to the host: a clear error, and the bridge goes on.
    const lone = await inPage<{ err?: unknown }>(app.driver, `return velumenHost.callCommand('read_file', { path: '/tmp/\\uD800.md' });`);
    expect(lone.err).toBe('malformed command call');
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
