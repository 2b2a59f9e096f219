import { beforeEach, describe, expect, it } from 'vitest';
import {
  EditHistory,
  redo,
  resetHistory,
  takeSnapshot,
  undo,
  useHistory,
} from '../../../ui/source/history';
import { isTabCacheWritePending } from '../../../ui/workspace/cache-writer';
import { activeDocument, createDocument } from '../../../ui/workspace/document-list';
import {
  countPipelineRuns,
  gutterNumbers,
  loadPage,
  putSource,
  sourceSelection,
  sourceValue,
  userEdit,
  type Fixture,
} from '../support/page';

let fx: Fixture;
let history: EditHistory;

beforeEach(() => {
  fx = loadPage();
  history = new EditHistory(fx.clock.now);
  useHistory(history);
  createDocument();
});

/** Characters typed one by one at the caret, `msBetween` apart. */
function type(chars: string, msBetween = 0): void {
  for (const ch of chars) {
    fx.clock.advance(msBetween);
    userEdit(ch);
  }
}

const text = sourceValue;

describe('undo and redo', () => {
  it('does nothing with an empty history: text, caret and unsaved flag stay', () => {
    putSource('abc', 1);
    undo();
    redo();
    expect([text(), sourceSelection(), activeDocument().dirty]).toEqual(['abc', [1, 1], false]);
  });

  it('groups input typed within 700 ms of the last snapshot into one step', () => {
    type('hello', 100);
    fx.clock.advance(700);
    type(' world', 100);
    expect(text()).toBe('hello world');
    undo();
    expect(text()).toBe('hello');
    undo();
    expect(text()).toBe('');
    undo();
    expect(text()).toBe('');
  });

  it('runs the pipeline once per typed character and marks the document unsaved, one step or not', () => {
    const runs = countPipelineRuns();
    type('hello', 100);
    expect([runs(), history.undoDepth, activeDocument().dirty]).toEqual([5, 1, true]);
  });

  it('undoes a typed replacement of a selection back to the text before it, the caret at its end', () => {
    putSource('abc def', 4, 7);
    type('xyz');
    expect([text(), sourceSelection()]).toEqual(['abc xyz', [7, 7]]);
    undo();
    expect([text(), sourceSelection()]).toEqual(['abc def', [7, 7]]);
  });

  it('measures the window from the last snapshot, not the last keystroke', () => {
    type('abcdefghij', 100);
    // Snapshots before "a" (t=100) and before "h" (t=800).
    undo();
    expect(text()).toBe('abcdefg');
  });

  it('lets a command restart the window so quick typing joins its step', () => {
    type('x');
    fx.clock.advance(1000);
    takeSnapshot();
    putSource(text() + '**');
    type('yz', 100);
    undo();
    expect(text()).toBe('x');
  });

  it('keeps only the newest 200 snapshots', () => {
    for (let i = 0; i <= 200; i++) {
      putSource(`v${i}`);
      takeSnapshot();
    }
    putSource('now');
    const seen: string[] = [];
    for (let i = 0; i < 205; i++) {
      undo();
      seen.push(text());
    }
    expect(history.undoDepth).toBe(0);
    expect(seen[199]).toBe('v1');
    expect(seen[204]).toBe('v1');
  });

  it('redoes what was undone, with the caret at the end of the text', () => {
    type('one');
    fx.clock.advance(700);
    type(' two');
    undo();
    expect(text()).toBe('one');
    redo();
    expect(text()).toBe('one two');
    expect(sourceSelection()).toEqual([7, 7]);
    redo();
    expect(text()).toBe('one two');
  });

  it('empties redo only by a new snapshot: quick typing after an undo keeps it', () => {
    type('ab');
    fx.clock.advance(700);
    type('cd');
    undo();
    expect(text()).toBe('ab');
    type('X', 100);
    expect(history.redoDepth).toBe(1);
    redo();
    expect(text()).toBe('abcd');
    undo();
    expect(text()).toBe('abX');

    fx.clock.advance(700);
    type('Y');
    expect(history.redoDepth).toBe(0);
  });

  it('forgets everything on reset, and the next input always takes a snapshot', () => {
    type('abc');
    resetHistory();
    undo();
    expect(text()).toBe('abc');
    type('d');
    undo();
    expect(text()).toBe('abc');
  });

  it('runs the content-change pipeline after undo and redo', () => {
    putSource('# Old');
    takeSnapshot();
    putSource('# New');
    undo();
    expect(activeDocument().dirty).toBe(true);
    expect(fx.page.preview.querySelector('h1')?.textContent).toBe('Old');
    expect(fx.page.outlineList.textContent).toBe('Old');
    expect(gutterNumbers()).toEqual(['1']);
    expect(fx.page.status.textContent).toBe('行 1 · 1 字 · 5 字符 · 未保存');
    // The write that stores the text into the document and the cache has been asked for.
    expect(isTabCacheWritePending()).toBe(true);
    redo();
    expect(fx.page.preview.querySelector('h1')?.textContent).toBe('New');
  });
});
