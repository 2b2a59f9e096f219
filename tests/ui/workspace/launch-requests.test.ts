import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { LAUNCH_REQUESTS_CALL } from '../../../ui/host';
import { documentList } from '../../../ui/workspace/document-list';
import { REDIRECTED_MESSAGE, listenForLaunchRequests, takeLaunchRequests } from '../../../ui/workspace/launch-requests';
import { readRecentList } from '../../../ui/workspace/recent-list';
import { Disk, loadFilesPage, settle, strip, unloadFilesPage, type FilesFixture } from '../support/files';

let fx: FilesFixture;
let disk: Disk;
let waiting: unknown[];

beforeEach(() => {
  fx = loadFilesPage();
  disk = new Disk();
  disk.serve(fx.files);
  waiting = [];
  // The host hands out what waits once; the page asks again when told.
  fx.files.handlers.take_launch_requests = () => waiting.splice(0);
  listenForLaunchRequests();
});
afterEach(unloadFilesPage);

const request = (files: unknown, redirected = false) => ({ files, redirected });

describe('files named at start and by later starts', () => {
  it('opens each file as a recent entry does, and keeps a failure in view after later files open', async () => {
    disk.write('/t/a.md', 'alpha');
    disk.write('/t/b.md', 'beta');
    waiting.push(request(['/t/a.md', '/t/missing.md', '/t/b.md']));
    await takeLaunchRequests();
    expect(strip(fx)).toEqual(['a.md', '*b.md']);
    expect(fx.page.status.textContent).toBe('打开失败：No such file or directory (os error 2)');
    expect(readRecentList().map((e) => e.path)).toEqual(['/t/b.md', '/t/a.md']);
  });

  it('stops at the document limit with its message', async () => {
    const files = ['1', '2', '3', '4', '5', '6', '7'].map((n) => `/t/${n}.md`);
    for (const file of files) disk.write(file, file);
    waiting.push(request(files));
    await takeLaunchRequests();
    expect(documentList().map((d) => d.path)).toEqual(files.slice(0, 5));
    expect(fx.page.status.textContent).toBe('最多只能同时开启 5 个文档');
  });

  it('says that a later start without files came to this window', async () => {
    const before = fx.page.status.textContent;
    waiting.push(request([], false));
    await takeLaunchRequests();
    expect(fx.page.status.textContent).toBe(before);
    waiting.push(request([], true));
    await takeLaunchRequests();
    expect(fx.page.status.textContent).toBe(REDIRECTED_MESSAGE);
  });

  it('takes requests that come while others are opening after them, in order', async () => {
    const answers: Array<(value: unknown) => void> = [];
    fx.files.handlers.open_by_path = (args) =>
      new Promise((resolve) => answers.push(() => resolve({ content: String(args.path), encoding: 'UTF-8' })));
    waiting.push(request(['/t/first.md']));
    const first = takeLaunchRequests();
    await settle();
    waiting.push(request(['/t/second.md'], true));
    window[LAUNCH_REQUESTS_CALL]!();
    await settle();
    expect(answers).toHaveLength(1);
    answers[0](null);
    await settle();
    expect(answers).toHaveLength(2);
    answers[1](null);
    await first;
    await settle();
    expect(strip(fx)).toEqual(['first.md', '*second.md']);
  });

  it.each([
    ['a failed call', () => Promise.reject('gone')],
    ['an answer that is not a list', () => ({ files: ['/t/a.md'] })],
    ['requests without a list of files', () => [{ files: '/t/a.md', redirected: false }, null]],
    ['names that are not text', () => [request([7, null])]],
  ])('changes nothing after %s', async (_, answer) => {
    disk.write('/t/a.md', 'alpha');
    const before = fx.page.status.textContent;
    fx.files.handlers.take_launch_requests = answer;
    await takeLaunchRequests();
    expect(strip(fx)).toEqual(['*未命名.md']);
    expect(fx.page.status.textContent).toBe(before);
  });
});
