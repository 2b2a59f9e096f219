import { beforeEach, describe, expect, it } from 'vitest';
import {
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

  it('holds one span per line with the numbers from 1 and nothing between them', () => {
    putSource('a\n\nb\n');
    refreshGutter();
    expect(fx.page.gutterInner.innerHTML).toBe('<span>1</span><span>2</span><span>3</span><span>4</span>');
    putSource('');
    refreshGutter();
    expect(fx.page.gutterInner.innerHTML).toBe('<span>1</span>');
  });

  it('adds and removes numbers only at the end', () => {
    putSource('a\nb\nc');
    refreshGutter();
    const kept = [...fx.page.gutterInner.children];
    putSource('a\nb\nc\nd\ne');
    refreshGutter();
    putSource('x\ny\nz');
    refreshGutter();
    expect(fx.page.gutterInner.innerHTML).toBe('<span>1</span><span>2</span><span>3</span>');
    [...fx.page.gutterInner.children].forEach((span, i) => expect(span).toBe(kept[i]));
  });
});

describe('the overlay', () => {
  it('holds one row per line with its markup and its line break, the last one without', () => {
    putSource('**b** <x>\n\n# h');
    refreshHighlight();
    expect(fx.page.sourceHighlightCode.innerHTML).toBe(
      '<div><span class="md-bold">**b**</span> &lt;x&gt;\n</div><div>\n</div>' +
        '<div><span class="md-heading">#</span> <span class="md-heading-text">h</span></div>',
    );
    expect(fx.page.sourceHighlightCode.textContent).toBe('**b** <x>\n\n# h');
  });
});

describe('after its content was replaced behind its back', () => {
  it.each([
    ['the overlay', refreshHighlight, () => fx.page.sourceHighlightCode, '<div>a\n</div><div>b</div>'],
    ['the gutter', refreshGutter, () => fx.page.gutterInner, '<span>1</span><span>2</span>'],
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
