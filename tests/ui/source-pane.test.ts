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
});

describe('the overlay', () => {
  it('is rebuilt from the source text, empty for an empty text', () => {
    putSource('**b** <x>');
    refreshHighlight();
    expect(fx.page.sourceHighlightCode.innerHTML).toBe('<span class="md-bold">**b**</span> &lt;x&gt;');
    putSource('');
    refreshHighlight();
    expect(fx.page.sourceHighlightCode.innerHTML).toBe('');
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
