import { beforeEach, describe, expect, it } from 'vitest';
import { EditHistory, undo, useHistory } from '../../../ui/source/history';
import { editorLineHeight, gutterLineCount, lineHeightFactor } from '../../../ui/source/pane';
import { applyToSource, readSource, setSourceText } from '../../../ui/source/text';
import { sourceView } from '../../../ui/source/view';
import { activeDocument, createDocument } from '../../../ui/workspace/document-list';
import {
  countPipelineRuns,
  gutterNumbers,
  loadPage,
  parseMarked,
  pressInSource,
  putSource,
  setSourceReadOnly,
  showMarked,
  sourceSelection,
  sourceValue,
  typeOver,
  userEdit,
  type Fixture,
  surroundSource,
} from '../support/page';

let fx: Fixture;
let history: EditHistory;
let runs: () => number;
beforeEach(() => {
  fx = loadPage();
  history = new EditHistory(fx.clock.now);
  useHistory(history);
  createDocument();
  runs = countPipelineRuns();
});

const drawnLines = () => [...sourceView().contentDOM.querySelectorAll('.cm-line')].map((line) => line.innerHTML);

describe('line numbers', () => {
  it.each([
    ['', 1],
    ['word', 1],
    ['word\n', 2],
    ['a\nb\nc', 3],
    ['\n\n', 3],
    ['a\r\nb', 2],
  ])('count %j as %i lines', (text, count) => {
    expect(gutterLineCount(text)).toBe(count);
  });

  it.each([
    ['', ['1']],
    ['word', ['1']],
    ['word\n', ['1', '2']],
    ['a\n\nb\n', ['1', '2', '3', '4']],
    ['\n\n', ['1', '2', '3']],
  ])('stand one beside each line of %j', (text, numbers) => {
    putSource(text);
    expect(gutterNumbers()).toEqual(numbers);
  });

  it('follow a user adding and removing lines', () => {
    putSource('a', 1);
    userEdit('\nb\nc');
    expect(gutterNumbers()).toEqual(['1', '2', '3']);
    userEdit('', 1, 5);
    expect(gutterNumbers()).toEqual(['1']);
  });
});

describe('colours', () => {
  it('mark each drawn line up by the colour rules, the text itself unchanged', () => {
    putSource('**b** <x>\n\n# h');
    expect(drawnLines()).toEqual([
      '<span class="md-bold">**b**</span> &lt;x&gt;',
      '<br>',
      '<span class="md-heading">#</span> <span class="md-heading-text">h</span>',
    ]);
    expect(sourceView().contentDOM.textContent).toBe('**b** <x># h');
  });

  it('follow a user typing a construct', () => {
    putSource('a *b', 4);
    expect(drawnLines()).toEqual(['a *b']);
    userEdit('*');
    expect(drawnLines()).toEqual(['a <span class="md-italic">*b*</span>']);
  });
});

describe('setting the text', () => {
  it.each([
    ['a\r\nb', 'a\nb'],
    ['a\rb', 'a\nb'],
    ['a\r\n\r\nb\r', 'a\n\nb\n'],
    ['\r\n', '\n'],
    ['\n\r', '\n\n'],
  ])('makes CR LF and a lone CR in %j line feeds', (text, shown) => {
    setSourceText(text);
    expect([sourceValue(), sourceSelection()]).toEqual([shown, [shown.length, shown.length]]);
  });

  it('leaves the caret at the end of a different text and changes nothing for the same one', () => {
    putSource('one\ntwo', 1, 3);
    setSourceText('one\ntwo');
    expect(sourceSelection()).toEqual([1, 3]);
    // The same text once its line breaks are made line feeds.
    setSourceText('one\r\ntwo');
    expect(sourceSelection()).toEqual([1, 3]);
    setSourceText('one\ntwo!');
    expect(sourceSelection()).toEqual([8, 8]);
  });

  it('runs nothing: no pipeline, no undo step, no unsaved mark', () => {
    setSourceText('text');
    putSource('other', 1);
    expect([runs(), history.undoDepth, activeDocument().dirty]).toEqual([0, 0, false]);
  });

  it('from an edit: line feeds, the selection kept within the text, the focus there and the pipeline run', () => {
    applyToSource({ text: 'a\r\nb\rc', start: 2, end: 40 });
    expect([sourceValue(), sourceSelection()]).toEqual(['a\nb\nc', [2, 5]]);
    expect(document.activeElement).toBe(fx.page.source);
    expect([runs(), activeDocument().dirty]).toEqual([1, true]);
  });
});

describe("a user's edit", () => {
  it('runs the pipeline once and marks the document unsaved, with an undo step before it', () => {
    putSource('ab', 1);
    userEdit('X');
    expect([sourceValue(), sourceSelection()]).toEqual(['aXb', [2, 2]]);
    expect([runs(), activeDocument().dirty, history.undoDepth]).toEqual([1, true, 1]);
    undo();
    expect(sourceValue()).toBe('ab');
  });

  it('brings line breaks in as line feeds', () => {
    typeOver('a\r\nb\rc');
    expect(sourceValue()).toBe('a\nb\nc');
    userEdit('\r\n', 1, 1);
    expect(sourceValue()).toBe('a\n\nb\nc');
  });
});

describe('keys of the pane', () => {
  it.each([
    ['Tab', {}, 'a‸b', 'a  ‸b'],
    ['Tab', {}, '⟦ab⟧\ncd', '  ‸\ncd'],
    ['Tab', { shiftKey: true }, '  only‸', 'only‸'],
    ['Enter', {}, '  ab‸', '  ab\n‸'],
    ['Enter', { shiftKey: true }, 'a⟦b⟧c', 'a\n‸c'],
    ['Backspace', {}, 'a    ‸', 'a   ‸'],
    ['Backspace', {}, 'x😀‸', 'x‸'],
    ['Delete', {}, '‸ab', '‸b'],
  ])('%s %j turns %j into %j, through the pipeline', (key, modifiers, before, after) => {
    const { text, start, end } = parseMarked(before);
    putSource(text, start, end);
    expect(pressInSource(key, modifiers)).toBe(true);
    expect(showMarked(readSource())).toBe(after);
    expect([runs(), activeDocument().dirty]).toEqual([1, true]);
  });

  it('leave other keys to the page', () => {
    putSource('ab', 1);
    expect(pressInSource('a')).toBe(false);
    expect(sourceValue()).toBe('ab');
  });

  it.each([
    ['Tab', {}],
    ['Tab', { shiftKey: true }],
    ['Enter', {}],
    ['Enter', { shiftKey: true }],
    ['Backspace', {}],
    ['Delete', {}],
  ])('change nothing while the pane is read-only: %s %j', (key, modifiers) => {
    putSource('  ab\ncd', 3);
    setSourceReadOnly(true);
    expect(fx.page.source.getAttribute('aria-readonly')).toBe('true');
    pressInSource(key, modifiers);
    expect([showMarked(readSource()), runs(), activeDocument().dirty]).toEqual(['  a‸b\ncd', 0, false]);
    setSourceReadOnly(false);
    expect(fx.page.source.hasAttribute('aria-readonly')).toBe(false);
  });
});

describe('editorLineHeight', () => {
  it.each([
    ['1.6', 1.6],
    [' 1.8', 1.8],
    ['2.0', 2],
    ['1.4em', 1.4],
    ['.5', 0.5],
    ['', 1.6],
    ['normal', 1.6],
    ['0', 1.6],
    ['-1', 1.6],
  ])('reads the factor %j as %d', (value, factor) => {
    expect(lineHeightFactor(value)).toBe(factor);
  });

  it('multiplies the editor font size by the root element factor', () => {
    expect(editorLineHeight()).toBeCloseTo(14 * 1.6);
    document.documentElement.style.setProperty('--editor-line-height', '1.8');
    surroundSource({ fontSize: () => 16 });
    expect(editorLineHeight()).toBeCloseTo(28.8);
    document.documentElement.style.setProperty('--editor-line-height', 'bogus');
    expect(editorLineHeight()).toBeCloseTo(25.6);
  });
});
