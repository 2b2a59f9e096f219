import { describe, expect, it } from 'vitest';
import { LineTracker } from '../../../ui/markdown/line-changes';
import { applyEdit, randomEdit, seededRandom } from '../support/random-edits';

const pieces = ['# 标题\n\n正文 text\n', '- a\n- b\n', '```\ncode\n```\n', 'x\ny', '\n\n', ''];

describe('LineTracker', () => {
  it.each([
    ['', 'abc', { from: 0, oldTo: 1, newTo: 1 }],
    ['a\nb\nc', 'a\nc', { from: 1, oldTo: 3, newTo: 2 }],
    ['a\nb', 'a\nxy\nb', { from: 1, oldTo: 2, newTo: 3 }],
    ['a\nb', 'a\nb\n', { from: 1, oldTo: 2, newTo: 3 }],
    ['a\nb\n', 'a\nb', { from: 1, oldTo: 3, newTo: 2 }],
    ['one\ntwo', 'one\ntwo', null],
  ])('%j to %j', (before, after, change) => {
    const tracker = new LineTracker();
    tracker.update(before);
    expect(tracker.update(after)).toEqual(change);
    expect(Array.from({ length: tracker.lineCount }, (_, i) => tracker.line(i))).toEqual(after.split('\n'));
  });

  it('keeps its lines equal to the text and names every changed line over random edits', () => {
    const random = seededRandom(7);
    const tracker = new LineTracker();
    // Long enough that the comparison halves its range many times before scanning.
    let text = '# a\n\nsome text\n- item\n'.repeat(60);
    tracker.update(text);
    for (let step = 0; step < 2000; step++) {
      const before = text.split('\n');
      text = applyEdit(text, randomEdit(text, random, pieces));
      const change = tracker.update(text);
      const after = text.split('\n');
      expect(tracker.lineCount).toBe(after.length);
      if (change === null) {
        expect(after).toEqual(before);
        continue;
      }
      // Outside the change, the lines are the old ones, moved.
      expect(after.slice(0, change.from)).toEqual(before.slice(0, change.from));
      expect(after.slice(change.newTo)).toEqual(before.slice(change.oldTo));
      for (const i of [0, change.from, change.newTo - 1, after.length - 1]) expect(tracker.line(i)).toBe(after[i]);
      expect(tracker.lineAt(text.length)).toBe(after.length - 1);
    }
  });
});
