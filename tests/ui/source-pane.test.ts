import { beforeEach, describe, expect, it } from 'vitest';
import {
  GUTTER_CHUNK,
  editorLineHeight,
  gutterLineCount,
  lineHeightFactor,
  onSourceScroll,
  refreshGutter,
  refreshHighlight,
} from '../../ui/editor/source-pane';
import { provide } from '../../ui/workspace/extension-points';
import { loadPage, putSource, type Fixture } from './support/page';

let fx: Fixture;
beforeEach(() => {
  fx = loadPage();
});

describe('the gutter', () => {
  it.each([
    ['', 1],
    ['word', 1],
    ['word\n', 2],
    ['a\nb\nc', 3],
    ['\n\n', 3],
    ['a\r\nb', 2],
  ])('numbers %j with %i lines', (text, count) => {
    expect(gutterLineCount(text)).toBe(count);
  });

  it('holds one span per line with the numbers from 1 and nothing between them, in a chunk', () => {
    putSource('a\n\nb\n');
    refreshGutter();
    expect(fx.page.gutterInner.innerHTML).toBe('<div class="chunk"><span>1</span><span>2</span><span>3</span><span>4</span></div>');
    putSource('');
    refreshGutter();
    expect(fx.page.gutterInner.innerHTML).toBe('<div class="chunk"><span>1</span></div>');
  });

  it('adds and removes numbers only at the end, filling the last chunk before adding one', () => {
    const numbers = () => [...fx.page.gutterInner.querySelectorAll('span')];
    const chunkSizes = () => [...fx.page.gutterInner.children].map((chunk) => chunk.children.length);
    const lines = (count: number) => 'x\n'.repeat(count - 1) + 'x';
    putSource(lines(GUTTER_CHUNK - 1));
    refreshGutter();
    const kept = numbers();
    putSource(lines(2 * GUTTER_CHUNK + 3));
    refreshGutter();
    expect(chunkSizes()).toEqual([GUTTER_CHUNK, GUTTER_CHUNK, 3]);
    // Not below half of what is shown, which rebuilds instead.
    putSource(lines(GUTTER_CHUNK + 2));
    refreshGutter();
    expect(chunkSizes()).toEqual([GUTTER_CHUNK, 2]);
    expect(numbers().map((span) => span.textContent)).toEqual(Array.from({ length: GUTTER_CHUNK + 2 }, (_, i) => String(i + 1)));
    kept.forEach((span, i) => expect(span).toBe(numbers()[i]));
  });
});

describe('the overlay', () => {
  it('holds one row per line with its markup and its line break, the last one without', () => {
    putSource('**b** <x>\n\n# h');
    refreshHighlight();
    expect(fx.page.sourceHighlightCode.innerHTML).toBe(
      '<div class="chunk"><div><span class="md-bold">**b**</span> &lt;x&gt;\n</div><div>\n</div>' +
        '<div><span class="md-heading">#</span> <span class="md-heading-text">h</span></div></div>',
    );
    expect(fx.page.sourceHighlightCode.textContent).toBe('**b** <x>\n\n# h');
  });
});

describe('after its content was replaced behind its back', () => {
  it.each([
    ['the overlay', refreshHighlight, () => fx.page.sourceHighlightCode, '<div class="chunk"><div>a\n</div><div>b</div></div>'],
    ['the gutter', refreshGutter, () => fx.page.gutterInner, '<div class="chunk"><span>1</span><span>2</span></div>'],
  ])('%s is built again from the text', (_name, refresh, element, markup) => {
    putSource('a\nb');
    refresh();
    element().innerHTML = '<span>stale</span>';
    refresh();
    expect(element().innerHTML).toBe(markup);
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
    provide({ editorFontSize: () => 16 });
    expect(editorLineHeight()).toBeCloseTo(28.8);
    document.documentElement.style.setProperty('--editor-line-height', 'bogus');
    expect(editorLineHeight()).toBeCloseTo(25.6);
  });
});

describe('scroll coupling', () => {
  it('moves the overlay to the same offsets and the numbers by the same height', () => {
    const { source, sourceHighlight, gutterInner } = fx.page;
    source.scrollTop = 120;
    source.scrollLeft = 7;
    onSourceScroll();
    expect(sourceHighlight.scrollTop).toBe(120);
    expect(sourceHighlight.scrollLeft).toBe(7);
    expect(gutterInner.style.transform).toBe('translateY(-120px)');
  });
});
