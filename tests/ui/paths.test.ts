import { describe, expect, it } from 'vitest';
import { assetsFolderName, relativeAddressOf, relativePicturePath } from '../../ui/paths';

describe('pictures beside a document', () => {
  it.each([
    ['/d/notes.md', 'notes.assets'],
    ['/d/笔记 一.markdown', '笔记 一.assets'],
    ['/d/a.b.md', 'a.b.assets'],
    ['/d/README', 'README.assets'],
    ['/d/.hidden', '.hidden.assets'],
  ])('keeps the pictures of %s in %s', (document, folder) => {
    expect(assetsFolderName(document)).toBe(folder);
  });

  it('gives the link a written picture gets, and what it names again', () => {
    const written = '/home/u/文档 folder/笔记 一.assets/20270103-193012.png';
    const address = relativeAddressOf(written, '/home/u/文档 folder/笔记 一.md');
    expect(address).toBe('笔记%20一.assets/20270103-193012.png');
    expect(relativePicturePath(address!, '/home/u/文档 folder')).toBe(written);
  });

  it.each([
    ['https://e.x/a.png'],
    ['data:image/png;base64,AA=='],
    ['/abs/a.png'],
    ['//host/a.png'],
    ['C:/a.png'],
    ['#top'],
    [''],
  ])('takes %j as no relative picture', (address) => {
    expect(relativePicturePath(address, '/docs')).toBeNull();
  });

  it('names no file for a relative address of an untitled document', () => {
    expect(relativePicturePath('a.png', null)).toBeNull();
  });
});
