import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { activeDocument } from '../../../ui/workspace/document-list';
import { NOT_SAVED, PASTE_FAILED, SWITCHED, UNREADABLE, UNREADABLE_KIND, pastedMessage, storePastedPicture } from '../../../ui/workspace/pictures';
import { newTab } from '../../../ui/workspace/tabs';
import { loadFilesPage, unloadFilesPage, type FilesFixture } from '../support/files';

let fx: FilesFixture;
let links: string[];
const link = (address: string) => links.push(address);
const png = () => new Blob([new Uint8Array([0x89, 0x50, 0x4e, 0x47])], { type: 'image/png' });

beforeEach(() => {
  fx = loadFilesPage();
  fx.files.handlers.file_stat = () => ({ exists: true, mtime_ms: 1, len: 1 });
  links = [];
});
afterEach(unloadFilesPage);

const calls = (name: string) => fx.files.log.filter((line) => line.startsWith(name));

describe('a pasted picture', () => {
  it('is written by the host beside the document, linked relatively, and named in the status line', async () => {
    Object.assign(activeDocument(), { path: '/t/笔记 一.md', title: '笔记 一.md' });
    let sent: Record<string, unknown> = {};
    fx.files.handlers.save_picture = (args) => {
      sent = args;
      return '/t/笔记 一.assets/20270103-193012.png';
    };
    await storePastedPicture(png(), link);
    expect(sent).toEqual({ document: '/t/笔记 一.md', content: 'iVBORw==' });
    expect(links).toEqual(['笔记%20一.assets/20270103-193012.png']);
    expect(fx.page.status.textContent).toBe(pastedMessage('/t/笔记 一.assets/20270103-193012.png'));
  });

  it('of an untitled document is written beside the file the save dialog chose', async () => {
    fx.files.handlers.save_file = () => '/t/new.md';
    let document: unknown = null;
    fx.files.handlers.save_picture = (args) => {
      document = args.document;
      return '/t/new.assets/1.png';
    };
    await storePastedPicture(png(), link);
    expect(document).toBe('/t/new.md');
    expect(links).toEqual(['new.assets/1.png']);
  });

  it.each([
    ['the save dialog is cancelled', () => null, NOT_SAVED],
    ['the save fails', () => { throw new Error('Permission denied (os error 13)'); }, '保存失败：Permission denied (os error 13)'],
  ])('of an untitled document is not kept when %s, and the status line says why', async (_, saveAnswer, status) => {
    fx.files.handlers.save_file = saveAnswer;
    await storePastedPicture(png(), link);
    expect(calls('save_picture')).toEqual([]);
    expect(links).toEqual([]);
    expect(fx.page.status.textContent).toBe(status);
  });

  it('is not linked when the host refuses it, and the status line gives the host\'s reason', async () => {
    activeDocument().path = '/t/a.md';
    fx.files.handlers.save_picture = () => {
      throw new Error('「a.assets」已存在，但不是文件夹');
    };
    await storePastedPicture(png(), link);
    expect(links).toEqual([]);
    expect(fx.page.status.textContent).toBe(`${PASTE_FAILED}「a.assets」已存在，但不是文件夹`);
  });

  it.each([
    ['bytes that do not decode', new Blob(['not a picture'], { type: 'image/jpeg' }), UNREADABLE],
    ['a clipboard item the engine cannot read', 'unreadable' as const, UNREADABLE_KIND],
  ])('that is %s is not sent', async (_, picture, status) => {
    activeDocument().path = '/t/a.md';
    await storePastedPicture(picture, link);
    expect(calls('save_picture')).toEqual([]);
    expect(fx.page.status.textContent).toBe(status);
  });

  it('is not linked into another document shown while the host was writing', async () => {
    activeDocument().path = '/t/a.md';
    const storing = storePastedPicture(png(), link);
    // The bytes are read in a task of their own before the call goes out.
    while (!fx.files.pending.some((call) => call.name === 'save_picture')) await new Promise((r) => setTimeout(r, 1));
    newTab();
    await fx.files.pending.find((call) => call.name === 'save_picture')!.answer('/t/a.assets/1.png');
    await storing;
    expect(links).toEqual([]);
    expect(fx.page.status.textContent).toBe(`${SWITCHED}/t/a.assets/1.png`);
  });
});
