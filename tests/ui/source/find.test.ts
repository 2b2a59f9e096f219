import { beforeEach, describe, expect, it } from 'vitest';
import {
  countOccurrences,
  findCountText,
  nextOccurrence,
  previousOccurrence,
  replaceEvery,
} from '../../../ui/source/find';
import {
  closeFindBar,
  findNext,
  findPrevious,
  onFindInputKeydown,
  onReplaceInputKeydown,
  openFindBar,
  replaceAllMatches,
  replaceCurrent,
  toggleReplaceControls,
  updateFindCount,
} from '../../../ui/source/find-bar';
import { EditHistory, undo, useHistory } from '../../../ui/source/history';
import { readSource } from '../../../ui/source/text';
import { sourceView } from '../../../ui/source/view';
import { activeDocumentId, createDocument } from '../../../ui/workspace/document-list';
import { newTab, switchTab } from '../../../ui/workspace/tabs';
import {
  countPipelineRuns,
  loadPage,
  parseMarked,
  putSource,
  setSourceReadOnly,
  showMarked,
  sourceValue,
  type Fixture,
  surroundSource,
  userEdit,
} from '../support/page';

describe('counting occurrences', () => {
  it.each([
    ['', 'abc', 0, ''],
    ['x', 'abc', 0, '0 处'],
    ['a', 'banana', 3, '3 处'],
    ['aa', 'aaa', 1, '1 处'],
    ['aa', 'aaaa', 2, '2 处'],
    ['Word', 'word Word WORD', 1, '1 处'],
    ['.*', 'a.*b.*', 2, '2 处'],
    ['😀', 'a😀b😀', 2, '2 处'],
    ['\n', 'a\nb\n', 2, '2 处'],
  ])('needle %j in %j: %i', (needle, text, count, shown) => {
    expect(countOccurrences(text, needle)).toBe(count);
    expect(findCountText(text, needle)).toBe(shown);
  });

  it.each([
    ['a', 'b⟦a⟧nana', '1/3'],
    ['a', 'banan⟦a⟧', '3/3'],
    ['aa', 'a⟦aa⟧a', '2 处'],
    ['aa', 'aa⟦aa⟧', '2/2'],
    ['an', 'b⟦ana⟧na', '2 处'],
    ['an', 'b‸anana', '2 处'],
    ['x', 'b⟦a⟧nana', '0 处'],
  ])('shows where the selection stands among the occurrences of %j in %j', (needle, marked, shown) => {
    const { text, start, end } = parseMarked(marked);
    expect(findCountText(text, needle, { start, end })).toBe(shown);
  });
});

// The selection before and after, marked with ⟦ ⟧ or ‸; null when nothing is found.
describe('stepping between occurrences', () => {
  const step = (locate: typeof nextOccurrence, needle: string, marked: string): string | null => {
    const { text, start, end } = parseMarked(marked);
    const found = locate(text, needle, { start, end });
    return found && showMarked({ text, ...found });
  };

  it.each([
    ['ab', '‸xab ab', 'x⟦ab⟧ ab'],
    ['ab', 'x⟦ab⟧ ab', 'xab ⟦ab⟧'],
    ['ab', 'xab ⟦ab⟧', 'x⟦ab⟧ ab'], // wraps to the first
    ['ab', 'xab ab‸', 'x⟦ab⟧ ab'],
    ['ab', '⟦ab⟧', '⟦ab⟧'], // a single occurrence is found again
    ['aa', '⟦aa⟧a', '⟦aa⟧a'], // the overlapping one is skipped, the search wraps
    ['aa', 'a‸aa', 'a⟦aa⟧'], // from the caret, an occurrence may start inside a counted one
    ['ab', 'x⟦a⟧b ab', 'xab ⟦ab⟧'], // starts at the selection end
    ['AB', 'ab ‸ab', null],
    ['', 'ab‸', null],
  ])('next %j from %j', (needle, marked, expected) => {
    expect(step(nextOccurrence, needle, marked)).toBe(expected);
  });

  it.each([
    ['ab', 'ab ab ‸x', 'ab ⟦ab⟧ x'],
    ['ab', 'ab ⟦ab⟧', '⟦ab⟧ ab'],
    ['ab', '⟦ab⟧ ab', 'ab ⟦ab⟧'], // the first at the very start wraps to the last
    ['ab', '‸ab ab', 'ab ⟦ab⟧'],
    ['ab', 'a‸b ab', '⟦ab⟧ ab'], // one that starts before the caret counts, though the caret is inside it
    ['ab', 'ab⟦ ab⟧', '⟦ab⟧ ab'],
    ['ab', 'xy‸', null],
  ])('previous %j from %j', (needle, marked, expected) => {
    expect(step(previousOccurrence, needle, marked)).toBe(expected);
  });
});

describe('replacing every occurrence', () => {
  it.each([
    ['a', 'X', 'banana', 'bXnXnX'],
    ['aa', 'b', 'aaa', 'ba'],
    ['a', 'aa', 'aXa', 'aaXaa'],
    ['$&', '$1', 'p $& q', 'p $1 q'], // literal, no replacement patterns
    ['x', '', 'axbx', 'ab'],
    ['', 'y', 'abc', 'abc'],
  ])('%j → %j in %j', (needle, replacement, text, expected) => {
    expect(replaceEvery(text, needle, replacement)).toBe(expected);
  });
});

describe('the find bar', () => {
  let fx: Fixture;
  let runs: () => number;

  beforeEach(() => {
    fx = loadPage();
    useHistory(new EditHistory(fx.clock.now));
    createDocument();
    runs = countPipelineRuns();
  });

  const hidden = (element: HTMLElement) => element.classList.contains('hidden');
  const replaceShown = () => [fx.page.replaceInput, fx.page.replaceOne, fx.page.replaceAll].map((e) => !hidden(e));
  const key = (key: string, shiftKey = false) => new KeyboardEvent('keydown', { key, shiftKey, bubbles: true, cancelable: true });
  const search = (needle: string, replacement = '') => {
    fx.page.findInput.value = needle;
    fx.page.replaceInput.value = replacement;
  };
  const state = () => showMarked(readSource());

  it('opens with or without the replace controls, the old needle selected', () => {
    putSource('one two one');
    search('one');
    openFindBar(true);
    expect(hidden(fx.page.findbar)).toBe(false);
    expect(replaceShown()).toEqual([true, true, true]);
    expect(document.activeElement).toBe(fx.page.findInput);
    expect([fx.page.findInput.selectionStart, fx.page.findInput.selectionEnd]).toEqual([0, 3]);
    expect(fx.page.findCount.textContent).toBe('2 处');
    openFindBar(false);
    expect(replaceShown()).toEqual([false, false, false]);
  });

  it('toggles the replace controls, focusing the replacement only when showing them', () => {
    openFindBar(false);
    toggleReplaceControls();
    expect(replaceShown()).toEqual([true, true, true]);
    expect(document.activeElement).toBe(fx.page.replaceInput);
    toggleReplaceControls();
    expect(replaceShown()).toEqual([false, false, false]);
    expect(document.activeElement).toBe(fx.page.replaceInput);
  });

  it('closes back to the source, keeping needle, replacement and count', () => {
    putSource('aaa');
    search('a', 'b');
    openFindBar(true);
    closeFindBar();
    expect(hidden(fx.page.findbar)).toBe(true);
    expect(document.activeElement).toBe(fx.page.source);
    expect([fx.page.findInput.value, fx.page.replaceInput.value, fx.page.findCount.textContent]).toEqual(['a', 'b', '3 处']);
  });

  it('selects occurrences in the source, marked there while the find box keeps the focus, and counts them', () => {
    putSource('cat hat cat', 0);
    search('cat');
    openFindBar(false);
    findNext();
    expect(state()).toBe('⟦cat⟧ hat cat');
    expect(document.activeElement).toBe(fx.page.findInput);
    expect([...fx.page.source.querySelectorAll('.cm-unfocused-selection')].map((e) => e.textContent)).toEqual(['cat']);
    findNext();
    expect(state()).toBe('cat hat ⟦cat⟧');
    findPrevious();
    expect(state()).toBe('⟦cat⟧ hat cat');
    expect(fx.page.findCount.textContent).toBe('1/2');
  });

  const marked = () =>
    [...sourceView().contentDOM.querySelectorAll('.find-match')].map((e) =>
      e.classList.contains('find-match-current') ? `[${e.textContent}]` : e.textContent,
    );

  it('marks every occurrence while the bar is open, the current one apart, following edits', () => {
    putSource('猫 cat 猫猫\n猫', 0);
    search('猫');
    openFindBar(false);
    expect(marked()).toEqual(['猫', '猫', '猫', '猫']);
    findNext();
    findNext();
    expect(marked()).toEqual(['猫', '[猫]', '猫', '猫']);
    expect(fx.page.findCount.textContent).toBe('2/4');
    userEdit('猫', 0, 0);
    expect(marked()).toEqual(['猫', '猫', '猫', '猫', '猫']);
    closeFindBar();
    expect(marked()).toEqual([]);
  });

  it('keeps marking the needle in the document shown after a change of tab', () => {
    putSource('cat dog', 0);
    const first = activeDocumentId();
    search('cat');
    openFindBar(false);
    newTab();
    putSource('cat and cat', 0);
    expect(marked()).toEqual(['cat', 'cat']);
    // A new needle, typed while the other document is shown.
    search('dog');
    updateFindCount();
    switchTab(first);
    expect(marked()).toEqual(['dog']);
  });

  it('marks only the lines in view of a long text', () => {
    putSource(Array.from({ length: 5000 }, () => 'x needle').join('\n'), 0);
    search('needle');
    openFindBar(false);
    const count = marked().length;
    expect(count).toBeGreaterThan(0);
    expect(count).toBeLessThan(5000);
  });

  it('brings an occurrence far down the text into the lines the pane draws, and back up', () => {
    const lines = Array.from({ length: 3000 }, (_, i) => `line ${i}`);
    lines[2500] = 'needle';
    putSource(lines.join('\n'), 0);
    const drawn = (offset: number) => sourceView().viewport.from <= offset && offset <= sourceView().viewport.to;
    const far = sourceValue().indexOf('needle');
    expect(drawn(far)).toBe(false);
    search('needle');
    findNext();
    expect(readSource().start).toBe(far);
    expect(drawn(far)).toBe(true);
    search('line 0');
    findPrevious();
    expect([readSource().start, drawn(0)]).toEqual([0, true]);
  });

  it('leaves the selection alone when the needle is missing or empty', () => {
    putSource('cat hat', 1, 2);
    search('dog');
    findNext();
    expect(state()).toBe('c⟦a⟧t hat');
    expect(fx.page.findCount.textContent).toBe('0 处');
    search('');
    fx.page.findCount.textContent = 'stale';
    findNext();
    expect(state()).toBe('c⟦a⟧t hat');
    expect(fx.page.findCount.textContent).toBe('stale');
  });

  it('replaces only a selected occurrence, then moves on after the replacement', () => {
    putSource('a-a-a', 0);
    search('a', 'bb');
    replaceCurrent(); // nothing selected yet: only finds
    expect(state()).toBe('⟦a⟧-a-a');
    expect(runs()).toBe(0);
    replaceCurrent();
    expect(state()).toBe('bb-⟦a⟧-a');
    replaceCurrent();
    replaceCurrent();
    expect(state()).toBe('bb-bb-⟦bb⟧'); // the last replacement stays selected
    expect(runs()).toBe(3);
    undo();
    expect(sourceValue()).toBe('bb-bb-a');
  });

  it('continues after the replaced text even when earlier occurrences remain', () => {
    putSource('x x x', 2, 3);
    search('x', 'y');
    replaceCurrent();
    expect(state()).toBe('x y ⟦x⟧');
  });

  it('replaces all as one undo step and counts in the new text', () => {
    putSource('ab ab ab', 0);
    search('ab', 'abab');
    replaceAllMatches();
    expect(sourceValue()).toBe('abab abab abab');
    expect(state()).toBe('abab abab abab‸');
    expect(fx.page.findCount.textContent).toBe('6 处');
    expect(runs()).toBe(1);
    undo();
    expect(sourceValue()).toBe('ab ab ab');
  });

  it('replaces nothing, and takes no undo step, when the needle does not occur', () => {
    putSource('abc', 1);
    search('z', 'y');
    replaceAllMatches();
    expect(state()).toBe('a‸bc');
    expect(runs()).toBe(0);
    undo();
    expect(sourceValue()).toBe('abc');
  });

  it.each([
    ['the rich-text editor is active', () => surroundSource({ richTextActive: () => true })],
    ['the conflict dialog waits', () => setSourceReadOnly(true)],
  ])('replaces nothing while %s, but still finds', (_, lock) => {
    putSource('a a', 0, 1);
    search('a', 'b');
    lock();
    replaceCurrent();
    replaceAllMatches();
    expect(sourceValue()).toBe('a a');
    expect(runs()).toBe(0);
    findNext();
    expect(state()).toBe('a ⟦a⟧');
  });

  it('answers Enter, Shift+Enter and Escape in the find input, suppressing their defaults', () => {
    putSource('q q q', 0);
    search('q');
    openFindBar(false);
    const enter = key('Enter');
    onFindInputKeydown(enter);
    expect(enter.defaultPrevented).toBe(true);
    expect(state()).toBe('⟦q⟧ q q');
    onFindInputKeydown(key('Enter', true));
    expect(state()).toBe('q q ⟦q⟧');
    // However often: the text is never typed over from the find box.
    for (let i = 0; i < 4; i++) onFindInputKeydown(key('Enter'));
    expect(sourceValue()).toBe('q q q');
    expect(document.activeElement).toBe(fx.page.findInput);
    // An input method commits its composition with Enter: that is typing, not a search.
    const committing = new KeyboardEvent('keydown', { key: 'Enter', isComposing: true, cancelable: true });
    onFindInputKeydown(committing);
    expect([committing.defaultPrevented, state()]).toEqual([false, '⟦q⟧ q q']);
    const other = key('a');
    onFindInputKeydown(other);
    expect(other.defaultPrevented).toBe(false);
    onFindInputKeydown(key('Escape'));
    expect(hidden(fx.page.findbar)).toBe(true);
  });

  it('replaces on Enter with or without Shift in the replacement input', () => {
    putSource('q q', 0, 1);
    search('q', 'r');
    openFindBar(true);
    onReplaceInputKeydown(key('Enter', true));
    expect(state()).toBe('r ⟦q⟧');
    onReplaceInputKeydown(key('Enter'));
    expect(state()).toBe('r ⟦r⟧');
  });

  it('does not let Escape in its inputs reach the window as well', () => {
    fx.page.findInput.addEventListener('keydown', onFindInputKeydown);
    openFindBar(false);
    let reachedWindow = false;
    const listener = () => (reachedWindow = true);
    window.addEventListener('keydown', listener);
    fx.page.findInput.dispatchEvent(key('Escape'));
    fx.page.findInput.dispatchEvent(key('Enter'));
    window.removeEventListener('keydown', listener);
    expect(hidden(fx.page.findbar)).toBe(true);
    expect(reachedWindow).toBe(true); // only Enter went on
  });
});
