// A host whose file commands the tests answer: at once through a handler, or later by hand, so
// that a test can act while a call is still in flight.
import { useHost, type HostFacilities } from '../../../ui/host';
import { cancelAutosave } from '../../../ui/workspace/autosave';
import { resetConflict } from '../../../ui/workspace/external-changes';
import { resetFileStamps } from '../../../ui/workspace/file-stamp';
import { useRecentClock } from '../../../ui/workspace/recent-list';
import { startFrontEnd, stopPoll } from '../../../ui/workspace/startup';
import { resetCacheOverflow } from '../../../ui/workspace/cache-overflow';
import { resetFileStates } from '../../../ui/workspace/file-states';
import { useCacheClock, useCacheStorage } from '../../../ui/workspace/tab-cache';
import { cacheFileAnswer, type CacheFolder, type Fixture, loadPage, testSteps, typeOver } from './page';

export interface PendingCall {
  name: string;
  args: Record<string, unknown>;
  answer(value: unknown): Promise<void>;
  fail(text: string): Promise<void>;
}

type Handler = (args: Record<string, unknown>) => unknown;

/** Lets every pending promise chain run to its next real wait. */
export async function settle(): Promise<void> {
  for (let i = 0; i < 20; i++) await Promise.resolve();
}

export class FileHost implements HostFacilities, CacheFolder {
  /** The host's file of the tab cache, as last written. */
  cacheFile: string | null = null;
  /** Calls without a handler, oldest first, until they are answered. */
  readonly pending: PendingCall[] = [];
  /** Every call made, as "name" or "name path". */
  readonly log: string[] = [];
  readonly handlers: Record<string, Handler> = {};

  callCommand(name: string, args: Record<string, unknown> = {}): Promise<unknown> {
    this.log.push(typeof args.path === 'string' ? `${name} ${args.path}` : name);
    const handler = this.handlers[name];
    if (handler) {
      try {
        return Promise.resolve(handler(args));
      } catch (error) {
        return Promise.reject(String((error as Error).message));
      }
    }
    return new Promise((resolve, reject) => {
      const call: PendingCall = {
        name,
        args,
        answer: async (value) => {
          this.pending.splice(this.pending.indexOf(call), 1);
          resolve(value);
          await settle();
        },
        fail: async (text) => {
          this.pending.splice(this.pending.indexOf(call), 1);
          reject(text);
          await settle();
        },
      };
      this.pending.push(call);
    });
  }

  subscribeDragDrop(): Promise<() => void> {
    return Promise.resolve(() => undefined);
  }

  localFileAddress(path: string): string {
    return `asset://localhost/${encodeURIComponent(path)}`;
  }

  /** The one pending call of this name; fails the test when there is not exactly one. */
  next(name: string): PendingCall {
    const found = this.pending.filter((c) => c.name === name);
    if (found.length !== 1) throw new Error(`expected one pending ${name}, found ${found.length}: ${this.log.join(', ')}`);
    return found[0];
  }
}

/** A file system of whole texts, with stamps that change on every write. */
export class Disk {
  readonly files = new Map<string, { text: string; mtime: number }>();
  private clock = 1_700_000_000_000;

  write(path: string, text: string): void {
    this.clock += 10;
    this.files.set(path, { text, mtime: this.clock });
  }

  stat(path: string): { exists: boolean; mtime_ms: number; len: number } {
    const file = this.files.get(path);
    return file
      ? { exists: true, mtime_ms: file.mtime, len: new TextEncoder().encode(file.text).length }
      : { exists: false, mtime_ms: 0, len: 0 };
  }

  /** Answers file_stat, open_by_path, read_file and save_file (with a path) from this disk. */
  serve(host: FileHost): void {
    const read = (args: Record<string, unknown>) => {
      const file = this.files.get(args.path as string);
      if (!file) throw new Error('No such file or directory (os error 2)');
      return file.text;
    };
    host.handlers.file_stat = (args) => this.stat(args.path as string);
    host.handlers.read_file = read;
    host.handlers.open_by_path = (args) => ({ content: read(args), encoding: 'UTF-8' });
  }
}

export interface FilesFixture extends Fixture {
  files: FileHost;
}

/** A fresh page with the file operations in place; start-up is left to the test when `start` is false. */
export function loadFilesPage(start = true): FilesFixture {
  const fx = loadPage();
  const files = new FileHost();
  // Paths name distinct files unless a test says otherwise.
  files.handlers.resolve_path = (args) => args.path;
  files.handlers.home_folder = () => '/home/用户';
  // The host's file of the tab cache, which every cache write goes to.
  for (const name of ['write_tab_cache_overflow', 'read_tab_cache_overflow', 'remove_tab_cache_overflow', 'set_aside_tab_cache_overflow']) {
    files.handlers[name] = (args) => cacheFileAnswer(files, name, args)!.value;
  }
  useHost(files);
  localStorage.clear();
  resetFileStamps();
  resetConflict();
  cancelAutosave();
  useRecentClock(fx.clock.now);
  useCacheClock(fx.clock.now);
  useCacheStorage(null);
  resetCacheOverflow();
  resetFileStates();
  if (start) startFrontEnd(testSteps);
  return Object.assign(fx, { files });
}

export function unloadFilesPage(): void {
  stopPoll();
  cancelAutosave();
}

/** A user's typing that leaves `text` as the whole source text. */
export function typeText(text: string): void {
  typeOver(text);
}

/** Each tab as its title, with "*" for the active tab and "●" when marked unsaved. */
export function strip(fx: Fixture): string[] {
  return [...fx.page.tabs.children].map((tab) => {
    const title = tab.querySelector('.tab-title')!.textContent!;
    const mark = tab.querySelector('.tab-dirty')!.textContent!;
    return (tab.classList.contains('active') ? '*' : '') + title + mark;
  });
}
