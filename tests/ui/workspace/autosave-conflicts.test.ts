import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { takeSnapshot, undo } from '../../../ui/source/history';
import { createRecordingEditor } from '../support/rich-text';
import { activeDocument } from '../../../ui/workspace/document-list';
import { externalChangeCheck, isConflictOpen } from '../../../ui/workspace/external-changes';
import { isSaving } from '../../../ui/workspace/file-stamp';
import { openByPath, save } from '../../../ui/workspace/open-save';
import { CACHE_KEY } from '../../../ui/workspace/tab-cache';
import { FILE_STATES_KEY } from '../../../ui/workspace/file-states';
import { startFrontEnd } from '../../../ui/workspace/startup';
import { newTab, switchTab } from '../../../ui/workspace/tabs';
import { Disk, loadFilesPage, settle, strip, typeText, unloadFilesPage, type FilesFixture } from '../support/files';
import { isSourceReadOnly, selectSource } from '../../../ui/source/text';
import { cacheRecords, pressInSource, sourceValue, testSteps } from '../support/page';

let fx: FilesFixture;
let disk: Disk;

function prepare(start: boolean): void {
  vi.useFakeTimers();
  fx = loadFilesPage(start);
  disk = new Disk();
  disk.serve(fx.files);
  disk.write('/t/a.md', 'alpha');
  disk.write('/t/b.md', 'beta');
}

afterEach(() => {
  unloadFilesPage();
  vi.useRealTimers();
});

/** Lets time pass, with every promise chain that the timers start run to its next wait. */
async function pass(ms: number): Promise<void> {
  await vi.advanceTimersByTimeAsync(ms);
  await settle();
}

const saves = () => fx.files.log.filter((l) => l.startsWith('save_file'));
const modalShown = () => !fx.page.conflictModal.classList.contains('hidden');

/** Autosave and manual save both write through the disk, unless a test holds the call. */
function writeThroughDisk(): void {
  fx.files.handlers.save_file = (args) => {
    disk.write(args.path as string, args.content as string);
    return args.path;
  };
}

describe('autosave', () => {
  beforeEach(async () => {
    prepare(true);
    writeThroughDisk();
    await openByPath('/t/a.md');
    await settle();
  });

  it('writes 1500 ms after the last keystroke, not every 1500 ms', async () => {
    typeText('a1');
    await pass(1000);
    typeText('a12');
    await pass(1499);
    expect(saves()).toEqual([]);
    await pass(1);
    expect(saves()).toEqual(['save_file /t/a.md']);
    expect(disk.files.get('/t/a.md')!.text).toBe('a12');
    expect(fx.page.status.textContent).toBe('已自动保存 /t/a.md');
    expect(strip(fx)).toEqual(['*a.md']);
    expect(activeDocument().lastStat).toEqual({ mtime_ms: disk.stat('/t/a.md').mtime_ms, len: 3 });
    expect(JSON.parse(cacheRecords(fx.files.cacheFile)!).tabs).toEqual([{ path: '/t/a.md', content: 'a12', dirty: false }]);
    expect(isSaving()).toBe(false);
  });

  it('never saves a document without a file', async () => {
    newTab();
    typeText('draft');
    await pass(5000);
    expect(saves()).toEqual([]);
    expect(fx.page.status.textContent).not.toMatch(/自动保存/);
  });

  it('does nothing when the active document is clean when the timer fires', async () => {
    typeText('a1');
    newTab();
    await pass(1600);
    expect(saves()).toEqual([]);
    expect(strip(fx)).toEqual(['a.md●', '*未命名.md']);
  });

  it('reports a failure, keeps the document dirty and does not retry by itself', async () => {
    fx.files.handlers.save_file = () => {
      throw new Error('No such file or directory (os error 2)');
    };
    typeText('a1');
    await pass(1500);
    expect(fx.page.status.textContent).toBe('自动保存失败：No such file or directory (os error 2)');
    expect(strip(fx)).toEqual(['*a.md●']);
    await pass(10_000);
    expect(saves()).toEqual(['save_file /t/a.md']);
  });

  it('keeps an edit typed while the autosave is in flight unsaved, and saves it on the next round', async () => {
    delete fx.files.handlers.save_file;
    typeText('a1');
    await pass(1500);
    typeText('a12');
    await fx.files.next('save_file').answer('/t/a.md');
    expect(fx.page.status.textContent).toBe('已自动保存 /t/a.md');
    expect(strip(fx)).toEqual(['*a.md●']);
    await pass(1500);
    expect(fx.files.next('save_file').args).toEqual({ path: '/t/a.md', content: 'a12' });
  });
});

describe('autosave after a restore', () => {
  /** A cache of one dirty document with a file, and the file states `states` gives (none when undefined). */
  const restoreDirty = (states: () => unknown) => {
    prepare(false);
    writeThroughDisk();
    localStorage.setItem(CACHE_KEY, JSON.stringify({ tabs: [{ path: '/t/a.md', content: 'cached', dirty: true }], activeIndex: 0 }));
    const stored = states();
    if (stored !== undefined) localStorage.setItem(FILE_STATES_KEY, JSON.stringify(stored));
  };

  it.each([
    ['its stored stamp still matches the file', () => [{ path: '/t/a.md', stamp: disk.stat('/t/a.md'), protection: null }]],
    ['no stamp was stored (an older cache)', () => undefined],
  ])('writes the cached text of a restored dirty active document 1.5 s after start-up when %s', async (_, states) => {
    restoreDirty(states);
    startFrontEnd(testSteps);
    expect(fx.page.status.textContent).toBe('已恢复上次内容：a.md');
    await pass(1500);
    expect(disk.files.get('/t/a.md')!.text).toBe('cached');
    expect(isConflictOpen()).toBe(false);
  });

  it('asks instead of writing when the file changed while the editor was closed', async () => {
    restoreDirty(() => [{ path: '/t/a.md', stamp: disk.stat('/t/a.md'), protection: null }]);
    disk.write('/t/a.md', 'written by another program');
    startFrontEnd(testSteps);
    await pass(1500);
    expect(saves()).toEqual([]);
    expect(isConflictOpen()).toBe(true);
    await pass(5000);
    expect(disk.files.get('/t/a.md')!.text).toBe('written by another program');
  });

  it("takes the stamp from the host's file of the cache when the cache is there", async () => {
    prepare(false);
    writeThroughDisk();
    localStorage.setItem(CACHE_KEY, '{"tabs":[],"activeIndex":0,"savedAt":1,"overflow":true}');
    fx.files.cacheFile = JSON.stringify({
      tabs: [{ path: '/t/a.md', content: 'cached', dirty: true }],
      activeIndex: 0,
      savedAt: 1,
      files: [{ path: '/t/a.md', stamp: disk.stat('/t/a.md'), protection: null }],
    });
    disk.write('/t/a.md', 'written by another program');
    await startFrontEnd(testSteps);
    await pass(1500);
    expect(sourceValue()).toBe('cached');
    expect(saves()).toEqual([]);
    expect(isConflictOpen()).toBe(true);
  });

  it('keeps a restored protected document from being written, and its stamp across the restart', async () => {
    const protection = { encoding: 'GB18030', replaced: 3, nuls: 0 };
    restoreDirty(() => [{ path: '/t/a.md', stamp: disk.stat('/t/a.md'), protection }]);
    startFrontEnd(testSteps);
    await pass(5000);
    expect(saves()).toEqual([]);
    expect(activeDocument().protection).toEqual(protection);
    expect(fx.page.status.textContent).toBe('「a.md」按 GB18030 解码时有 3 处无法识别的字节，为保护原文件未自动保存；按 Ctrl+S 可确认保存');
  });
});

describe('external changes', () => {
  beforeEach(async () => {
    prepare(true);
    writeThroughDisk();
    await openByPath('/t/a.md');
    await settle();
  });

  async function raiseConflict(text = 'outside'): Promise<void> {
    disk.write('/t/a.md', text);
    await pass(2000);
    expect(isConflictOpen()).toBe(true);
  }

  it('sees a new size or a new time within one tick, and nothing for a deleted file or no change', async () => {
    await pass(2000);
    expect(isConflictOpen()).toBe(false);
    disk.files.delete('/t/a.md');
    await pass(4000);
    expect(isConflictOpen()).toBe(false);
    disk.write('/t/a.md', 'alpha');
    await pass(2000);
    expect(isConflictOpen()).toBe(true);
    expect(modalShown()).toBe(true);
    expect(fx.page.conflictFilename.textContent).toBe('a.md');
    expect(isSourceReadOnly()).toBe(true);
    expect(fx.page.status.textContent).toBe('检测到文件在外部被修改，请选择以哪边为准');
  });

  it('refuses the editing keys of the source pane while the dialog waits, and takes them after the answer', async () => {
    await raiseConflict();
    expect(fx.page.source.getAttribute('aria-readonly')).toBe('true');
    selectSource(2);
    for (const [key, modifiers] of [
      ['Enter', {}],
      ['Enter', { shiftKey: true }],
      ['Backspace', {}],
      ['Delete', {}],
      ['Tab', {}],
      ['Tab', { shiftKey: true }],
    ] as const) {
      pressInSource(key, modifiers);
      expect([key, modifiers, sourceValue(), strip(fx)]).toEqual([key, modifiers, 'alpha', ['*a.md']]);
    }
    fx.page.conflictKeep.click();
    await settle();
    expect(fx.page.source.hasAttribute('aria-readonly')).toBe(false);
    pressInSource('Enter');
    expect(sourceValue()).toBe('al\npha');
  });

  it('keeps the editor text: dirty, a new base, no second dialog for the same change', async () => {
    const { editable } = await createRecordingEditor();
    editable.length = 0;
    await raiseConflict();
    fx.page.conflictKeep.click();
    await settle();
    expect(editable).toEqual([false, true]);
    expect([modalShown(), isSourceReadOnly()]).toEqual([false, false]);
    expect(sourceValue()).toBe('alpha');
    expect(strip(fx)).toEqual(['*a.md●']);
    expect(fx.page.status.textContent).toBe('已保留编辑器内容（未保存，保存时将覆盖外部更改）');
    await pass(4000);
    expect(isConflictOpen()).toBe(false);
    // Keeping arms no autosave: the file keeps the external text until the next change.
    expect(disk.files.get('/t/a.md')!.text).toBe('outside');
  });

  it('reloads the file: its text, clean, the history kept, a new base', async () => {
    takeSnapshot();
    typeText('alpha edited');
    await pass(1500);
    await raiseConflict('from outside');
    fx.page.conflictReload.click();
    await settle();
    expect(sourceValue()).toBe('from outside');
    expect(strip(fx)).toEqual(['*a.md']);
    expect([modalShown(), isSourceReadOnly()]).toEqual([false, false]);
    expect(fx.page.status.textContent).toBe('已加载外部更改');
    await pass(4000);
    expect(isConflictOpen()).toBe(false);
    undo();
    expect(sourceValue()).toBe('alpha');
  });

  it('keeps the dialog open when the reload fails, for another answer', async () => {
    await raiseConflict();
    fx.files.handlers.open_by_path = () => {
      throw new Error('Permission denied (os error 13)');
    };
    fx.page.conflictReload.click();
    await settle();
    expect(fx.page.status.textContent).toBe('加载外部更改失败：Permission denied (os error 13)');
    expect([isConflictOpen(), modalShown(), isSourceReadOnly()]).toEqual([true, true, true]);
    fx.page.conflictKeep.click();
    await settle();
    expect(isConflictOpen()).toBe(false);
  });

  it('does not autosave while the dialog waits; the answer decides', async () => {
    typeText('mine');
    disk.write('/t/a.md', 'outside');
    // Armed at 1000 ms, the countdown fires at 2500 ms, after the tick at 2000 ms opened the dialog.
    await pass(1000);
    typeText('mine!');
    await pass(1000);
    expect(isConflictOpen()).toBe(true);
    await pass(3000);
    expect(saves()).toEqual([]);
    expect(disk.files.get('/t/a.md')!.text).toBe('outside');
    fx.page.conflictKeep.click();
    await settle();
    typeText('mine!!');
    await pass(1500);
    expect(disk.files.get('/t/a.md')!.text).toBe('mine!!');
  });

  it('lets a manual save through while the dialog is open', async () => {
    await raiseConflict();
    await save(false);
    expect(disk.files.get('/t/a.md')!.text).toBe('alpha');
    expect(isConflictOpen()).toBe(true);
  });

  it('asks about a change made while the document was in the background when it is shown again', async () => {
    await openByPath('/t/b.md');
    await settle();
    disk.write('/t/a.md', 'changed while away');
    await pass(2000);
    expect(isConflictOpen()).toBe(false);
    switchTab(1);
    await settle();
    expect(isConflictOpen()).toBe(true);
    expect(fx.page.conflictFilename.textContent).toBe('a.md');
    typeText('alpha, typed anyway');
    await pass(4000);
    expect(disk.files.get('/t/a.md')!.text).toBe('changed while away');
  });

  it('asks instead of autosaving when the file changed since the editor last saw it, before the poll saw it', async () => {
    typeText('mine');
    await pass(1000);
    disk.write('/t/a.md', 'outside');
    // The countdown fires at 1500 ms, before the next tick of the poll.
    await pass(500);
    expect(saves()).toEqual([]);
    expect(isConflictOpen()).toBe(true);
    expect(disk.files.get('/t/a.md')!.text).toBe('outside');
  });

  it('reports a vanished file instead of creating it again; an explicit save does', async () => {
    disk.files.delete('/t/a.md');
    typeText('mine');
    await pass(1500);
    expect(saves()).toEqual([]);
    expect(disk.files.has('/t/a.md')).toBe(false);
    expect(fx.page.status.textContent).toBe('文件已不在原处：/t/a.md；不会自动保存，按 Ctrl+S 可重新保存');
    await pass(6000);
    expect(disk.files.has('/t/a.md')).toBe(false);
    await save(false);
    expect(disk.files.get('/t/a.md')!.text).toBe('mine');
    expect(strip(fx)).toEqual(['*a.md']);
  });
});

describe('a file whose decoding lost something', () => {
  const lossy = { content: 'Caf� r�sum�', encoding: 'GB18030', replaced: 3, nuls: 0 };

  beforeEach(async () => {
    prepare(true);
    writeThroughDisk();
    disk.write('/t/l.md', 'bytes the editor cannot show');
    const served = fx.files.handlers.open_by_path!;
    fx.files.handlers.open_by_path = (args) => (args.path === '/t/l.md' ? lossy : served(args));
    await openByPath('/t/l.md');
    await settle();
  });

  it('opens protected, says so, and is never autosaved', async () => {
    expect(fx.page.status.textContent).toBe(
      '已打开（按 GB18030 解码，有 3 处无法识别的字节；为保护原文件，不会自动保存）：/t/l.md',
    );
    typeText('Caf� r�sum� edited');
    await pass(10_000);
    expect(saves()).toEqual([]);
    expect(disk.files.get('/t/l.md')!.text).toBe('bytes the editor cannot show');
  });

  it('asks before an explicit save writes over it: cancel writes nothing, OK writes and lifts the protection', async () => {
    typeText('edited');
    const cancelled = save(false);
    await settle();
    expect(fx.page.confirmTitle.textContent).toBe('保存受保护的文件');
    expect(fx.page.confirmDesc.textContent).toBe(
      '「l.md」按 GB18030 解码时有 3 处无法识别的字节。保存将以 UTF-8 覆盖原文件，无法识别的字节将永久变成替换字符 �。确定保存？',
    );
    fx.page.confirmCancel.click();
    await cancelled;
    expect(saves()).toEqual([]);
    const confirmed = save(false);
    await settle();
    typeText('edited, then saved');
    fx.page.confirmOk.click();
    await confirmed;
    expect(disk.files.get('/t/l.md')!.text).toBe('edited, then saved');
    expect(activeDocument().protection).toBeNull();
    typeText('autosaved now');
    await pass(1500);
    expect(disk.files.get('/t/l.md')!.text).toBe('autosaved now');
  });

  it('is protected from a reload that decodes with losses', async () => {
    await openByPath('/t/a.md');
    await settle();
    fx.files.handlers.open_by_path = () => ({ content: 'x\u0000y', encoding: 'UTF-8', replaced: 0, nuls: 1 });
    disk.write('/t/a.md', 'x y');
    await pass(2000);
    fx.page.conflictReload.click();
    await settle();
    expect(activeDocument().protection).toEqual({ encoding: 'UTF-8', replaced: 0, nuls: 1 });
    expect(fx.page.status.textContent).toBe('已加载外部更改（按 UTF-8 解码，有 1 个空字符（NUL）；为保护原文件，不会自动保存）');
  });
});

describe('a look-up that comes back too late', () => {
  beforeEach(async () => {
    prepare(true);
    writeThroughDisk();
    await openByPath('/t/a.md');
    await openByPath('/t/b.md');
    switchTab(1);
    await settle();
    // From here on every file_stat and save_file waits for the test to answer it.
    delete fx.files.handlers.file_stat;
    delete fx.files.handlers.save_file;
  });

  const changed = { exists: true, mtime_ms: 1, len: 999 };

  /** Starts a poll check and returns its pending look-up. */
  function startCheck() {
    const before = new Set(fx.files.pending);
    void externalChangeCheck();
    const started = fx.files.pending.filter((c) => !before.has(c));
    expect(started.map((c) => c.name)).toEqual(['file_stat']);
    return started[0];
  }

  it.each([
    [
      'a save began',
      async (poll: unknown) => {
        void save(false);
        await fx.files.next('save_file').answer('/t/a.md');
        const own = fx.files.pending.find((c) => c !== poll)!;
        await own.answer(disk.stat('/t/a.md'));
      },
    ],
    ['the active document changed', async () => switchTab(2)],
    [
      'the active document changed and came back',
      async () => {
        switchTab(2);
        switchTab(1);
      },
    ],
  ])('is ignored when %s meanwhile', async (_, meanwhile) => {
    const poll = startCheck();
    await meanwhile(poll);
    await poll.answer(changed);
    expect(isConflictOpen()).toBe(false);
  });

  it('is ignored when the conflict dialog was answered meanwhile', async () => {
    const first = startCheck();
    const second = startCheck();
    await first.answer(changed);
    expect(isConflictOpen()).toBe(true);
    fx.page.conflictKeep.click();
    await settle();
    const refresh = fx.files.pending.find((c) => c !== second)!;
    await refresh.answer(changed);
    await second.answer({ exists: true, mtime_ms: 2, len: 3 });
    expect(isConflictOpen()).toBe(false);
    expect(fx.page.status.textContent).toBe('已保留编辑器内容（未保存，保存时将覆盖外部更改）');
  });

  it('still opens the dialog when nothing happened meanwhile', async () => {
    const poll = startCheck();
    await poll.answer(changed);
    expect(isConflictOpen()).toBe(true);
  });

  it('starts no check while a save is in flight', async () => {
    void save(false);
    void externalChangeCheck();
    expect(fx.files.pending.map((c) => c.name)).toEqual(['save_file']);
  });
});
