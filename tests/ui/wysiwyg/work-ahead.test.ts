// The rich-text editor's work after a load, in slices, and a change report that comes meanwhile.
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { WorkAhead } from '../../../ui/wysiwyg/work-ahead';

describe('work ahead of typing', () => {
  let reports: number;
  let ahead: WorkAhead;
  /** A piece of work that takes `slices` slices, counting those run. */
  const work = (slices: number) => {
    const job = { run: 0, slice: () => ++job.run >= slices };
    return job;
  };

  beforeEach(() => {
    vi.useFakeTimers();
    reports = 0;
    ahead = new WorkAhead(() => reports++);
  });
  afterEach(() => vi.useRealTimers());

  it('runs in tasks of its own, one slice each, and reports at once when idle', () => {
    const job = work(3);
    ahead.start(job.slice);
    expect(job.run).toBe(0);
    vi.advanceTimersToNextTimer();
    expect(job.run).toBe(1);
    vi.runAllTimers();
    expect(job.run).toBe(3);
    ahead.reportChange();
    expect(reports).toBe(1);
  });

  it('holds reports that come while it runs until its last slice, then reports once', () => {
    const job = work(3);
    ahead.start(job.slice);
    vi.advanceTimersToNextTimer();
    ahead.reportChange();
    ahead.reportChange();
    vi.advanceTimersToNextTimer();
    expect(reports).toBe(0);
    vi.advanceTimersToNextTimer();
    expect(job.run).toBe(3);
    expect(reports).toBe(1);
    vi.runAllTimers();
    expect(reports).toBe(1);
  });

  it('drops a waiting report and the old work when a load starts it again', () => {
    const old = work(5);
    ahead.start(old.slice);
    vi.advanceTimersToNextTimer();
    ahead.reportChange();
    const next = work(2);
    ahead.start(next.slice);
    vi.runAllTimers();
    expect([old.run, next.run, reports]).toEqual([1, 2, 0]);
  });
});
