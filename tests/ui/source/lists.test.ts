import { beforeEach, describe, expect, it } from 'vitest';
import { continueList, indentItems, outdentItems } from '../../../ui/source/lists';
import { EditHistory, undo, useHistory } from '../../../ui/source/history';
import { createDocument } from '../../../ui/workspace/document-list';
import {
  loadPage,
  parseMarked,
  pressInSource,
  putSource,
  setSourceReadOnly,
  showMarked,
  sourceSelection,
  sourceValue,
} from '../support/page';
import type { TextState } from '../../../ui/source/transforms';

const apply = (rule: (s: TextState, inFence: boolean) => TextState | null, marked: string, inFence = false) => {
  const result = rule(parseMarked(marked), inFence);
  return result && showMarked(result);
};

describe('Enter in lists and quotes', () => {
  it.each([
    ['a bullet item', '- one‸', '- one\n- ‸'],
    ['a star bullet keeps its star and indentation', '  * one‸', '  * one\n  * ‸'],
    ['a plus bullet inside a quote', '> + one‸', '> + one\n> + ‸'],
    ['a numbered item counts on', '1. one‸', '1. one\n2. ‸'],
    ['a numbered item with ")" and a wide gap', '9)  nine‸', '9)  nine\n10)  ‸'],
    ['a task item gets an unticked box', '- [x] done‸', '- [x] done\n- [ ] ‸'],
    ['a task item in a quote', '> - [ ] 任务‸', '> - [ ] 任务\n> - [ ] ‸'],
    ['the text after the caret goes to the new item', '- 前面‸后面', '- 前面\n- ‸后面'],
    ['a quote line', '> 引用‸', '> 引用\n> ‸'],
    ['a quote without a space', '>quote‸', '>quote\n> ‸'],
    ['a nested quote', '> > deep‸', '> > deep\n> > ‸'],
    ['an empty bullet ends the list', '- a\n- ‸', '- a\n‸'],
    ['an empty nested item loses its indentation too', '- a\n  - ‸', '- a\n‸'],
    ['an empty task item', '- [ ] ‸', '‸'],
    ['an empty item in a quote keeps the quote', '> - ‸', '> ‸'],
    ['an empty quote line loses one level', '> > ‸', '> ‸'],
    ['the last quote level', 'x\n> ‸', 'x\n‸'],
  ])('%s', (_, before, after) => {
    expect(apply(continueList, before)).toBe(after);
  });

  it.each([
    ['following items of the list', '1. a‸\n2. b\n3. c', '1. a\n2. ‸\n3. b\n4. c'],
    ['across their nested lines and blank lines', '1. a‸\n   - sub\n\n2. b', '1. a\n2. ‸\n   - sub\n\n3. b'],
    ['up to the end of the list only', '1. a‸\n2. b\ntext\n\n1. new', '1. a\n2. ‸\n3. b\ntext\n\n1. new'],
    ['not a deeper list', '1. a\n   1. x‸\n   2. y\n2. b', '1. a\n   1. x\n   2. ‸\n   3. y\n2. b'],
    ['not a list with the other delimiter', '1. a‸\n1) b', '1. a\n2. ‸\n1) b'],
    ['none when every item has the same number', '1. a‸\n1. b', '1. a\n1. ‸\n1. b'],
  ])('renumbers %s', (_, before, after) => {
    expect(apply(continueList, before)).toBe(after);
  });

  it.each([
    ['a plain line', 'text‸'],
    ['a selection', '- ⟦on⟧e'],
    ['the caret before the marker', '‸- one'],
    ['the caret inside the marker', '1‸. one'],
    ['the caret before a quote marker', '‸> q'],
    ['a divider', '- - -‸'],
    ['emphasis at the line start', '*word* more‸'],
    ['a number run into text', '1.5 million‸'],
  ])('leaves Enter plain on %s', (_, before) => {
    expect(apply(continueList, before)).toBeNull();
  });

  it('leaves Enter plain inside a fence', () => {
    expect(apply(continueList, '- yaml‸', true)).toBeNull();
  });
});

describe('Tab and Shift+Tab on list items', () => {
  it.each([
    ['a second bullet goes under the first', '- a\n- b‸', '- a\n  - b‸'],
    ['the caret anywhere in the item', '- a\n- ‸b', '- a\n  - ‸b'],
    ['a numbered item goes under the text of "1."', '1. a\n2. b‸', '1. a\n   2. b‸'],
    ['a first item moves two columns', '- a‸', '  - a‸'],
    ['every touched item and its text', '- a\n- ⟦b\n  more\n- c⟧', '- a\n  - ⟦b\n    more\n  - c⟧'],
    ['an item inside a quote, after the quote marker', '> - a\n> - b‸', '> - a\n>   - b‸'],
    ['a task item', '- [ ] a\n- [ ] b‸', '- [ ] a\n  - [ ] b‸'],
  ])('Tab: %s', (_, before, after) => {
    expect(apply(indentItems, before)).toBe(after);
  });

  it.each([
    ['back to the level of its parent', '- a\n  - b‸', '- a\n- b‸'],
    ['from under "1."', '1. a\n   - b‸', '1. a\n- b‸'],
    ['the caret inside the removed indentation', '- a\n ‸ - b', '- a\n‸- b'],
    ['by two columns without a parent', '    - a‸', '  - a‸'],
    ['a tab', '- a\n\t- b‸', '- a\n- b‸'],
    ['every touched item, keeping their nesting', '- a\n  - ⟦b\n    - c⟧', '- a\n- ⟦b\n  - c⟧'],
    ['not an item at the left edge', '- a‸', '- a‸'],
  ])('Shift+Tab: %s', (_, before, after) => {
    expect(apply(outdentItems, before)).toBe(after);
  });

  it.each([
    ['a plain line', 'text‸'],
    ['a selection starting on plain text', '⟦text\n- a⟧'],
  ])('leave %s to the plain rules', (_, before) => {
    expect(apply(indentItems, before)).toBeNull();
    expect(apply(outdentItems, before)).toBeNull();
  });
});

describe('the keys in the pane', () => {
  let history: EditHistory;
  beforeEach(() => {
    const fx = loadPage();
    history = new EditHistory(fx.clock.now);
    useHistory(history);
    createDocument();
  });

  const state = () => showMarked({ text: sourceValue(), start: sourceSelection()[0], end: sourceSelection()[1] });
  const put = (marked: string) => {
    const { text, start, end } = parseMarked(marked);
    putSource(text, start, end);
  };

  it.each([
    ['Enter continues a list, one undo step', 'Enter', {}, '1. a‸\n2. b', '1. a\n2. ‸\n3. b'],
    ['Enter on a plain line breaks it', 'Enter', {}, 'ab‸', 'ab\n‸'],
    [
      'Enter renumbers the list among other text, and nothing past it',
      'Enter',
      {},
      '前言\n\n1. a‸\n   - sub\n\n2. b\n正文\n1. c',
      '前言\n\n1. a\n2. ‸\n   - sub\n\n3. b\n正文\n1. c',
    ],
    ['Tab finds the item above past blank lines', 'Tab', {}, '正文\n1. a\n\n2. b‸\n正文', '正文\n1. a\n\n   2. b‸\n正文'],
    ['Shift+Enter breaks a list line plainly', 'Enter', { shiftKey: true }, '- a‸', '- a\n‸'],
    ['Tab moves a list item, one undo step', 'Tab', {}, '- a\n- b‸', '- a\n  - b‸'],
    ['Tab elsewhere inserts two spaces', 'Tab', {}, 'a‸b', 'a  ‸b'],
    ['Shift+Tab moves a list item back', 'Tab', { shiftKey: true }, '- a\n  - b‸', '- a\n- b‸'],
  ])('%s', (_, key, modifiers, before, after) => {
    put(before);
    pressInSource(key, modifiers);
    expect(state()).toBe(after);
    expect(history.undoDepth).toBe(1);
    undo();
    expect(sourceValue()).toBe(parseMarked(before).text);
  });

  it('leaves the text alone while the pane is read-only', () => {
    put('- a‸');
    setSourceReadOnly(true);
    pressInSource('Enter');
    pressInSource('Tab');
    expect(sourceValue()).toBe('- a');
  });
});
