import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { makeDocument } from '../../../bench/pipeline/corpus';
import { createMarkdownRenderer } from '../../../ui/markdown/renderer';
import {
  completePreview,
  drawnBlockRange,
  drawnBlocksHtml,
  endPreviewScroll,
  previewBlocksHtml,
  previewPending,
  previewStep,
  previewTopLine,
  renderPreview,
  resetPreview,
  syncPreviewScroll,
  usePreviewLayout,
  type PaneLayout,
} from '../../../ui/preview/pane';
import { sourceScroller, sourceTopLine } from '../../../ui/source/text';
import { loadPage, putSource, type Fixture } from '../support/page';
import { applyEdit, randomEdit, seededRandom } from '../support/random-edits';

const renderer = createMarkdownRenderer();
let fx: Fixture;
let pane: FakePane;

/**
 * Stands in for the engine's layout: #preview's children one under another, a spacer as tall as
 * its style says and a block by the length of its text, below 16 pixels of padding.
 */
class FakePane implements PaneLayout {
  top = 0;
  height = 600;
  private placed = -1;
  constructor(readonly element: HTMLElement) {}
  view() {
    return { top: this.top, height: this.height };
  }
  private layOut(): Map<Element, number> {
    const tops = new Map<Element, number>();
    let y = 0;
    for (const el of fx.page.preview.children) {
      tops.set(el, y);
      // A block drawn in pieces: its pieces and inner spacers one under another.
      const holder = el.querySelector('.preview-spacer')?.parentElement;
      if (holder) {
        let at = y;
        for (const node of holder.childNodes) {
          if (node instanceof Element && node.classList.contains('preview-spacer')) tops.set(node, at);
          at += nodeHeight(node);
        }
      }
      y += heightOf(el);
    }
    tops.set(fx.page.preview, y);
    return tops;
  }
  measure(origin: Element, elements: readonly Element[]) {
    const tops = this.layOut();
    // Laying out clamps the scroll top to the content, as the engine does.
    this.top = Math.max(0, Math.min(this.top, tops.get(fx.page.preview)! + 32 - this.height));
    return { origin: 16, tops: elements.map((el) => tops.get(el)! - tops.get(origin)!) };
  }
  scrollTo(target: number) {
    const content = this.layOut().get(fx.page.preview)! + 32;
    this.top = Math.round(Math.max(0, Math.min(target, content - this.height)));
    this.placed = this.top;
  }
  noteScroll() {}
  noteResize() {}
  placedHere() {
    const here = this.top === this.placed;
    this.placed = -1;
    return here;
  }
  /** The user scrolls the pane to `top`, as far as it scrolls, and with `end` stops there. */
  scrollBy(top: number, end = true) {
    const content = this.layOut().get(fx.page.preview)! + 32;
    this.top = Math.round(Math.max(0, Math.min(top, content - this.height)));
    this.element.dispatchEvent(new Event('scroll'));
    if (end) endPreviewScroll();
  }
}

function heightOf(el: Element): number {
  if (el.classList.contains('preview-spacer')) return parseFloat((el as HTMLElement).style.height) || 0;
  const holder = el.querySelector('.preview-spacer')?.parentElement;
  if (holder) return 18 + [...holder.childNodes].reduce((total, node) => total + nodeHeight(node), 0);
  return 18 + Math.ceil((el.textContent ?? '').length / 4);
}

function nodeHeight(node: Node): number {
  if (node instanceof Element && node.classList.contains('preview-spacer')) return heightOf(node);
  return Math.ceil((node.textContent ?? '').length / 4);
}

beforeEach(() => {
  fx = loadPage();
  usePreviewLayout((element) => (pane = new FakePane(element)));
});

afterEach(() => usePreviewLayout(null));

function show(text: string): HTMLElement {
  putSource(text);
  renderPreview();
  return fx.page.preview;
}

/** What #preview holds after rendering the whole text at once. */
function wholeRender(text: string): string {
  const el = document.createElement('div');
  el.innerHTML = renderer.render(text, fx.host.localFileAddress);
  return el.innerHTML;
}

// Parsing a whole document's HTML in jsdom is slow, so most steps parse each top-level element of
// the whole render on its own, once per distinct element; the periodic checks against
// wholeRender() make sure that gives the same as parsing everything together.
const VOID_ELEMENTS = new Set(['br', 'hr', 'img', 'wbr', 'col', 'input']);
const parsedPieces = new Map<string, string>();

function wholeRenderByPieces(text: string): string {
  const html = renderer.render(text, fx.host.localFileAddress);
  const el = document.createElement('div');
  let result = '';
  let depth = 0;
  let start = 0;
  const take = (end: number) => {
    const piece = html.slice(start, end);
    let parsed = parsedPieces.get(piece);
    if (parsed === undefined) {
      el.innerHTML = piece;
      parsed = el.innerHTML;
      parsedPieces.set(piece, parsed);
    }
    result += parsed;
    start = end;
  };
  for (const tag of html.matchAll(/<(\/?)([a-zA-Z][^\s/>]*)[^>]*>/g)) {
    if (tag[1]) depth--;
    else if (!VOID_ELEMENTS.has(tag[2].toLowerCase()) && !tag[0].endsWith('/>')) depth++;
    const end = tag.index + tag[0].length;
    if (depth === 0 && html[end] === '\n') take(end + 1);
  }
  if (start < html.length) take(html.length);
  return result;
}

const tricky = [
  '```\ncode\n',
  '~~~js\nlet x;\n~~~\n',
  '$$\n\\frac{a}{b}\n',
  '$$\n',
  '$$ x^2 $$\n',
  '- a\n\n- b\n',
  '1. one\n   - nested\n     - deeper\n',
  '> quote\nlazy line\n',
  'Title\n===\n',
  'para\n---\n',
  '| h | i |\n|---|---|\n| 1 | 2 |\n',
  'para\n    not code\n\n    code\n',
  '<div>not *html*</div>\n',
  '[ref]: /url "title"\n',
  'see [ref] and [x][ref]\n',
  '![pic](/home/u/a b.png)\n',
  '* * *\n',
  '\n\n',
  '  - indented\n',
  'line  \nbreak $x^2$ https://example.com\n',
];

// Nested past the parser's limit of 100 levels, which keeps the rest as text.
const tooDeep = [
  `${'>'.repeat(150)} deep quote\n`,
  `${'- '.repeat(70)}deep item\n`,
  `${Array.from({ length: 60 }, (_, i) => `${'  '.repeat(i)}- level ${i}`).join('\n')}\n${'  '.repeat(60)}more\n`,
  `${'> 1. '.repeat(60)}mixed\n`,
];

const trickyDocument = [
  '# Heading',
  'para one',
  'continues here',
  '',
  '```js',
  'const a = 1;',
  '```',
  '',
  '- item',
  '',
  '- loose item',
  '  - nested',
  '    - deeper',
  '',
  '> quote',
  'lazy continuation',
  '',
  'Setext',
  '------',
  '',
  '| a | b |',
  '|---|---|',
  '| 1 | 2 |',
  'para',
  '    indented continuation',
  '',
  '    code block',
  '',
  '$$',
  'E = mc^2',
  '$$',
  '',
  '~~~',
  'unclosed fence at the end',
].join('\n');

describe('a short preview after each of many random edits', () => {
  const corpus = makeDocument(8_000);
  const corpusPieces = Array.from({ length: 12 }, (_, i) => corpus.slice(i * 1500, i * 1500 + 40 + i * 20));

  it('is drawn whole, without spacers', () => {
    expect(show(corpus).querySelector('.preview-spacer')).toBeNull();
  });

  it.each([
    ['a generated document', corpus, 300, 1],
    ['a document of tricky constructs', trickyDocument, 1500, 2],
    ['an empty document', '', 500, 3],
  ])('equals the whole render for %s', (_name, start, steps, seed) => {
    const random = seededRandom(seed);
    const pieces = [...tricky, ...corpusPieces];
    let text = start;
    expect(show(text).innerHTML).toBe(wholeRender(text));
    for (let step = 1; step <= steps; step++) {
      text = applyEdit(text, randomEdit(text, random, pieces));
      const expected = step % 100 === 0 || step === steps ? wholeRender(text) : wholeRenderByPieces(text);
      expect(show(text).innerHTML, `step ${step} of seed ${seed}`).toBe(expected);
    }
  }, 60_000);
});

describe('a preview of text nested past the limit', () => {
  it('equals the whole render after each of many random edits', () => {
    const random = seededRandom(4);
    const pieces = [...tricky, ...tooDeep];
    let text = `intro\n\n${tooDeep.join('\nbetween\n\n')}\nend`;
    // Pasted pieces may make it long enough to be drawn in part: then the part and the whole count.
    const check = (label: string) => {
      const html = show(text).innerHTML;
      if (fx.page.preview.querySelector('.preview-spacer') === null) {
        expect(html, label).toBe(wholeRender(text));
        return;
      }
      completePreview();
      expectWhole(text, label);
      expectDrawnPart(label);
    };
    check('at first');
    for (let step = 1; step <= 300; step++) {
      text = applyEdit(text, randomEdit(text, random, pieces));
      check(`step ${step}`);
    }
  }, 60_000);
});

/** #preview without its spacers, as HTML. */
function drawnHtml(): string {
  const copy = fx.page.preview.cloneNode(true) as HTMLElement;
  for (const spacer of copy.querySelectorAll('.preview-spacer')) spacer.remove();
  return copy.innerHTML;
}

function asDom(html: string): string {
  const el = document.createElement('div');
  el.innerHTML = html;
  return el.innerHTML;
}

/**
 * The drawn blocks are exactly the model's, and reach over the pane's view once it is outlined
 * (a view over lines not outlined yet waits for the outline).
 */
function expectDrawnPart(label: string): void {
  const blocks = previewBlocksHtml();
  const [first, last] = drawnBlockRange();
  const drawn = drawnBlocksHtml();
  expect(drawn, label).toHaveLength(last - first);
  expect(drawn.filter((block) => !block.piecesExact), label).toEqual([]);
  expect(drawnHtml(), label).toBe(asDom(drawn.map((block) => block.html).join('')));
  const spacers = [...fx.page.preview.children].filter((el) => el.classList.contains('preview-spacer'));
  expect(spacers, label).toHaveLength(2);
  const above = heightOf(spacers[0]);
  const drawnHeight = [...fx.page.preview.children].slice(1, -1).reduce((total, el) => total + heightOf(el), 0);
  const viewTop = pane.top - 16;
  expect(above, label).toBeLessThanOrEqual(Math.max(0, viewTop) + 1);
  if (last < blocks.length && !previewPending()) expect(above + drawnHeight, label).toBeGreaterThanOrEqual(viewTop + pane.height - 1);
  expectPiecesOverView(label);
}

/** Within each block drawn in pieces, the drawn pieces reach over the part of it in the view. */
function expectPiecesOverView(label: string): void {
  const viewTop = pane.top;
  const viewBottom = pane.top + pane.height;
  let y = 16;
  for (const el of fx.page.preview.children) {
    const height = heightOf(el);
    const inner = [...el.querySelectorAll('.preview-spacer')];
    if (inner.length === 2 && y < viewBottom && y + height > viewTop) {
      const piecesTop = y + heightOf(inner[0]);
      const piecesBottom = y + height - 18 - heightOf(inner[1]);
      expect(piecesTop, label).toBeLessThanOrEqual(Math.max(y, viewTop) + 1);
      expect(piecesBottom, label).toBeGreaterThanOrEqual(Math.min(y + height - 18, viewBottom) - 1);
    }
    y += height;
  }
}

/** The model, all of it, renders as the whole text does. */
function expectWhole(text: string, label: string): void {
  expect(previewBlocksHtml().join(''), label).toBe(renderer.render(text, fx.host.localFileAddress));
}

describe('a long preview', () => {
  const corpus = makeDocument(40_000);
  const pieces = [...tricky, ...Array.from({ length: 12 }, (_, i) => corpus.slice(i * 3000, i * 3000 + 40 + i * 20))];

  it('draws only the blocks near the view, between two spacers', () => {
    show(corpus);
    completePreview();
    const [first, last] = drawnBlockRange();
    expect(first).toBe(0);
    expect(last).toBeLessThan(previewBlocksHtml().length / 4);
    expectDrawnPart('at the top');
    expectWhole(corpus, 'at the top');
    for (const where of [0.5, 1, 0.25]) {
      const spacers = fx.page.preview.querySelectorAll('.preview-spacer');
      const content = [...fx.page.preview.children].reduce((total, el) => total + heightOf(el), 0);
      pane.scrollBy(where * (content + 32 - pane.height));
      if (where === 1) expect(drawnBlockRange()[1]).toBe(previewBlocksHtml().length);
      expectDrawnPart(`scrolled to ${where}`);
      expect(fx.page.preview.querySelectorAll('.preview-spacer')[0]).toBe(spacers[0]);
    }
  });

  it('follows a far scroll of the source once its frame is drawn, block to block, to where the source is by then', async () => {
    show(corpus);
    completePreview();
    const source = sourceScroller();
    Object.defineProperty(source, 'scrollHeight', { configurable: true, value: 10_600 });
    Object.defineProperty(source, 'clientHeight', { configurable: true, value: 600 });
    const before = drawnBlockRange();
    source.scrollTop = 5_000;
    syncPreviewScroll();
    expect(drawnBlockRange(), 'in the frame of the scroll').toEqual(before);
    source.scrollTop = 7_500;
    syncPreviewScroll();
    await new Promise((resolve) => setTimeout(resolve, 0));
    expect(drawnBlockRange()[0]).toBeGreaterThan(before[1]);
    expectDrawnPart('after the frame');
    // The line at the top of the source is the one at the top of the preview, within its block.
    expect(Math.abs(previewTopLine()! - sourceTopLine())).toBeLessThan(3);
  });

  it.each([
    [21, 150],
    [22, 150],
    [23, 150],
  ])('follows random edits, scrolls and outline steps exactly (seed %i)', (seed, rounds) => {
    const random = seededRandom(seed);
    let text = corpus;
    show(text);
    expect(previewPending(), 'waiting after the show').toBe(true);
    for (let round = 1; round <= rounds; round++) {
      const label = `round ${round} of seed ${seed}`;
      for (let k = Math.floor(random() * 3); k > 0; k--) previewStep();
      if (random() < 0.3) pane.scrollBy(random() * pane.top * 2 + random() * 3000);
      for (let k = 1 + Math.floor(random() * 3); k > 0; k--) {
        text = applyEdit(text, randomEdit(text, random, pieces));
        show(text);
        expectDrawnPart(label);
      }
      if (random() < 0.3) {
        completePreview();
        expectWhole(text, label);
        expectDrawnPart(label);
      }
      // Now and then the preview starts over, or shows another document.
      if (random() < 0.03) resetPreview();
      if (random() < 0.03) text = makeDocument(20_000 + Math.floor(random() * 30_000));
    }
    completePreview();
    expectWhole(text, `the end of seed ${seed}`);
    expectDrawnPart(`the end of seed ${seed}`);
  }, 120_000);

  it('follows edits of a long document with text nested past the limit exactly', () => {
    const random = seededRandom(24);
    const third = Math.floor(corpus.length / 3);
    let text = [tooDeep[0], corpus.slice(0, third), tooDeep[1], tooDeep[2], corpus.slice(third), tooDeep[3]].join('\n\n');
    show(text);
    completePreview();
    expectWhole(text, 'at first');
    for (let round = 1; round <= 60; round++) {
      text = applyEdit(text, randomEdit(text, random, [...pieces, ...tooDeep]));
      show(text);
      expectDrawnPart(`round ${round}`);
      if (round % 10 === 0) {
        completePreview();
        expectWhole(text, `round ${round}`);
      }
    }
  }, 120_000);

  it('renders links with references defined far below, once the outline reaches them', () => {
    const text = `see [far] and [near]\n\n[near]: /n\n\n${corpus}\n\n[far]: /f "Far"\n`;
    show(text);
    expect(previewPending()).toBe(true);
    completePreview();
    expectWhole(text, 'complete');
    expectDrawnPart('complete');
    expect(fx.page.preview.querySelector('a[href="/f"]')?.getAttribute('title')).toBe('Far');
  });

  it('follows random edits of a long run of link definitions exactly, each definition a block', () => {
    const definitions = Array.from({ length: 2000 }, (_, i) => `[r${i % 1500}]: /u${i}${i % 3 ? '' : ` "t${i}"`}`).join('\n');
    let text = `see [r1], [r7] and [r1499]\n\n${definitions}\n\n${corpus.slice(0, 6000)}`;
    show(text);
    completePreview();
    expectWhole(text, 'at first');
    expect(previewBlocksHtml().length).toBeGreaterThan(2000);
    const definitionPieces = ['[r1]: /again\n', '[r7]: /seven "seven"\n', '[R7]: /upper\n', 'see [r7] and [r1]\n', '\n\n', ']: /cut\n', '[r', ...tricky];
    const random = seededRandom(31);
    for (let round = 1; round <= 120; round++) {
      text = applyEdit(text, randomEdit(text, random, definitionPieces));
      show(text);
      expectDrawnPart(`round ${round}`);
      if (random() < 0.2) pane.scrollBy(random() * 4000 - 1000);
      if (round % 15 === 0) {
        completePreview();
        expectWhole(text, `round ${round}`);
        expectDrawnPart(`round ${round}`);
      }
    }
  }, 120_000);

  it.each([
    ['defined', corpus + '\n\n[x]: /u\n', `${corpus}\n\n[x]: /u\n\nsee [x]\n`],
    ['removed', `see [x]\n\n${corpus}\n\n[x]: /u\n`, `see [x]\n\n${corpus}\n\n[y]: /u\n`],
  ])('follows a reference %s near the end', (_name, before, after) => {
    show(before);
    completePreview();
    show(after);
    completePreview();
    expectWhole(after, 'after the edit');
    expectDrawnPart('after the edit');
  });

  it('replaces only the element typed into, and keeps the pictures of the others', () => {
    const text = `![pic](/pics/a.png)\n\n${corpus}`;
    show(text);
    completePreview();
    const img = fx.page.preview.querySelector('img');
    expect(img).not.toBeNull();
    const before = [...fx.page.preview.children];
    const at = text.indexOf('The quick brown fox');
    show(text.slice(0, at) + 'x' + text.slice(at));
    const after = [...fx.page.preview.children];
    expect(after).toHaveLength(before.length);
    const replaced = after.filter((el, i) => el !== before[i]);
    expect(replaced).toHaveLength(1);
    expect(replaced[0].textContent).toContain('xThe quick brown fox');
    expect(fx.page.preview.querySelector('img')).toBe(img);
  });

  // The engine animates a scroll by a key or the wheel: setting the scroll top cuts it short, and
  // a range that shrinks under it pulls it back.
  it('leaves the scroll top and range alone while the user scrolls, and once the scroll ends moves nothing seen, or goes to the end', () => {
    show(corpus);
    completePreview();
    const placed = vi.spyOn(pane, 'scrollTo');
    const layoutTop = (target: Element) => {
      let y = 0;
      for (const el of fx.page.preview.children) {
        if (el === target) return y + 16 - pane.top;
        y += heightOf(el);
      }
      return NaN;
    };
    const contentHeight = () => [...fx.page.preview.children].reduce((total, el) => total + heightOf(el), 0) + 32;
    const range = contentHeight();
    let top = 0;
    // Steps of 0.8 of a screen, the scroll never ending between them, to the middle.
    while (top < range / 2) {
      top += 0.8 * pane.height;
      pane.scrollBy(top, false);
      previewStep();
      expectDrawnPart(`scrolled to ${top}`);
      expect(contentHeight(), `scrolled to ${top}`).toBeCloseTo(range, 6);
    }
    expect(placed).not.toHaveBeenCalled();
    const seen = [...fx.page.preview.children].find((el) => !el.classList.contains('preview-spacer') && layoutTop(el) + heightOf(el) > 0)!;
    const before = layoutTop(seen);
    endPreviewScroll();
    expect(layoutTop(seen)).toBeCloseTo(before, 6);
    expectDrawnPart('after the scroll ended');

    // A jump to the end of the range, as End or the scroll bar does, ends at the last block.
    pane.scrollBy(range - pane.height, false);
    endPreviewScroll();
    expect(drawnBlockRange()[1]).toBe(previewBlocksHtml().length);
    expect(pane.top).toBeCloseTo(contentHeight() - pane.height, 0);
    expectDrawnPart('at the end');
  });

  // Moving what is drawn, even by a pixel, makes the engine paint the whole pane again.
  it('keeps the spacers and the scroll where they were while typing, in view or far above it', () => {
    let text = corpus;
    show(text);
    completePreview();
    const spacers = () => [...fx.page.preview.querySelectorAll<HTMLElement>('.preview-spacer')].map((el) => parseFloat(el.style.height));
    // Sums of the same heights in another order may differ in the last bits, which moves nothing.
    const expectSpacers = (expected: number[], label: string) =>
      spacers().forEach((height, i) => expect(height, `${label}, spacer ${i}`).toBeCloseTo(expected[i], 6));
    const type = (at: number, typed: string) => {
      text = text.slice(0, at) + typed + text.slice(at);
      show(text);
    };
    // Typing in a drawn paragraph: the estimate of the blocks below stays.
    const inView = text.indexOf('The quick brown fox');
    const bottom = spacers()[1];
    for (let i = 0; i < 20; i++) type(inView + i, 'x');
    expect(spacers()[1]).toBeCloseTo(bottom, 6);
    expectDrawnPart('typed in view');

    // Typing far above the view, in blocks drawn and measured before and in blocks never drawn.
    const content = [...fx.page.preview.children].reduce((total, el) => total + heightOf(el), 0);
    pane.scrollBy(content / 2);
    const [first] = drawnBlockRange();
    expect(first).toBeGreaterThan(10);
    for (const from of [inView, text.indexOf('The quick brown fox', text.length / 4)]) {
      const before = spacers();
      const top = pane.top;
      for (let i = 0; i < 10; i++) type(from + i, 'y');
      // A paragraph split in two holds the height of the one it was.
      type(from + 5, '\n\n');
      expectSpacers(before, `after typing at ${from}`);
      expect(pane.top, `scroll after typing at ${from}`).toBe(top);
    }
    // A paste far above is estimated anew: the document grows by about its height.
    const height = () => [...fx.page.preview.children].reduce((total, el) => total + heightOf(el), 0);
    const before = height();
    type(inView, `${paragraphs(100)}\n\n`);
    expect(height()).toBeGreaterThan(before + 500);
    completePreview();
    expectWhole(text, 'after typing');
    expectDrawnPart('after typing');
  });
});

const paragraphs = (count: number) => Array.from({ length: count }, (_, i) => `paragraph ${i}`).join('\n\n');

describe('edits that change how the text after or before them reads', () => {
  it.each([
    ['a fence opened in the middle', paragraphs(8), paragraphs(8).replace('paragraph 3', '```\nparagraph 3')],
    [
      'the fence closed again',
      paragraphs(8).replace('paragraph 3', '```\nparagraph 3'),
      paragraphs(8).replace('paragraph 3', '```\nparagraph 3').replace('paragraph 5', '```\nparagraph 5'),
    ],
    ['a formula block opened', paragraphs(6), paragraphs(6).replace('paragraph 2', '$$\nx^2')],
    [
      'the formula block closed',
      paragraphs(6).replace('paragraph 2', '$$\nx^2'),
      paragraphs(6).replace('paragraph 2', '$$\nx^2\n$$'),
    ],
    ['the blank line between two paragraphs deleted', 'a\n\nb\n\nc\n\nd', 'a\n\nb\nc\n\nd'],
    ['a paragraph line turned into a setext underline', 'x\n\na\nb\nc\n\nd', 'x\n\na\nb\n===\n\nd'],
    ['a heading made a table header by the line after it', 'intro\n# h | x\npara\n\nend', 'intro\n# h | x\n-|-\n\nend'],
    ['a paragraph joining the list before it, which turns loose', '- a\n- b\n\nc\n\nd', '- a\n- b\n\n- c\n\nd'],
    ['a lazy line joining the quote before it', '> q\n\nlazy\n\nend', '> q\nlazy\n\nend'],
    ['indented text after a paragraph, then after a blank line', 'p\n    x\n\nq', 'p\n\n    x\n\nq'],
    ['a reference defined after its use', 'see [x]\n\nmiddle\n\nend', 'see [x]\n\nmiddle\n\n[x]: /u\n\nend'],
    ['a reference definition removed', 'see [x]\n\nmiddle\n\n[x]: /u\n\nend', 'see [x]\n\nmiddle\n\nend'],
    ['a reference label joined over a line break', '[x foo]\n\n[x\n\nfoo]: /u\n\nend', '[x foo]\n\n[x\nfoo]: /u\n\nend'],
    ['everything deleted', paragraphs(5), ''],
    ['text typed into an empty document', '', '# T\n\nbody'],
    ['another document shown', makeDocument(5_000), '> something\n> else entirely\n\n1. a\n2. b\n'],
  ])('%s', (_name, before, after) => {
    show(before);
    expect(show(after).innerHTML).toBe(wholeRender(after));
  });

  it('keeps the local-file address of a picture in an edited block', () => {
    show('intro\n\n![pic](/pics/a.png) caption\n\nend');
    const img = show('intro\n\n![picture](/pics/a.png) new caption\n\nend').querySelector('img');
    expect(img?.getAttribute('src')).toBe(fx.host.localFileAddress('/pics/a.png'));
  });
});

describe('what an edit replaces', () => {
  const text = makeDocument(5_000);
  const middle = text.indexOf('The quick brown fox', text.length / 2);

  it('replaces only the element of the paragraph typed into', () => {
    const before = [...show(text).children];
    const after = [...show(text.slice(0, middle) + 'x' + text.slice(middle)).children];
    expect(after).toHaveLength(before.length);
    const replaced = after.filter((el, i) => el !== before[i]);
    expect(replaced).toHaveLength(1);
    expect(replaced[0].textContent).toContain('xThe quick brown fox');
  });

  it('rebuilds every element after resetPreview()', () => {
    const before = [...show(text).children];
    resetPreview();
    renderPreview();
    const after = [...fx.page.preview.children];
    expect(after.map((el) => el.outerHTML)).toEqual(before.map((el) => el.outerHTML));
    expect(after.some((el, i) => el === before[i])).toBe(false);
  });
});

// Long enough to be drawn in pieces: a paragraph of words, formulas, emphasis, links and code.
function longParagraph(size: number, seed: number): string {
  const random = seededRandom(seed);
  const words = ['word', '$x_{1}$', '*em*', '**strong**', '`code`', '[link](/u)', 'https://example.com', '中文', '😀', '$\\frac{a}{b}$', '_a_', '\\*'];
  const parts: string[] = [];
  for (let length = 0; length < size; ) {
    const word = words[Math.floor(random() * words.length)];
    parts.push(word);
    length += word.length + 1;
  }
  return parts.join(' ');
}

const longLines = (count: number) => Array.from({ length: count }, (_, i) => `let x${i} = "<${i}>" & ${i};`).join('\n');

/** No drawn text begins or ends inside a surrogate pair, which would show as two broken characters. */
function expectWholeCharacters(label: string): void {
  const walker = document.createTreeWalker(fx.page.preview, NodeFilter.SHOW_TEXT);
  for (let node = walker.nextNode(); node !== null; node = walker.nextNode()) {
    const data = (node as Text).data;
    if (data.length === 0) continue;
    expect(/^[\udc00-\udfff]|[\ud800-\udbff]$/.test(data), `${label}: ${JSON.stringify(data.slice(0, 20))}`).toBe(false);
  }
}

describe('a block drawn in pieces', () => {
  it.each([
    ['a paragraph of words, formulas and emphasis', `intro\n\n${longParagraph(40_000, 1)}\n\nafter`],
    ['one line of text with no markup', `${'plain words 😀 and more '.repeat(1_500)}`],
    ['a text token longer than a piece, with a surrogate pair at every cut', `${'a😀'.repeat(20_000)}\n\nend`],
    ['a paragraph of many short lines', `${Array.from({ length: 2_000 }, (_, i) => `line ${i} *x*`).join('\n')}`],
    ['a closed fence', `# T\n\n\`\`\`js\n${longLines(1_500)}\n\`\`\`\n\nafter`],
    ['an unclosed fence', `\`\`\`\n${longLines(1_500)}`],
    ['an indented code block', `para\n\n${longLines(1_500).replace(/^/gm, '    ')}\n\nend`],
  ])('%s: all pieces give its HTML, and those in the view are drawn, after scrolls and edits', (_name, start) => {
    const random = seededRandom(31);
    let text = start;
    // An edit may leave no block long enough for pieces: then the document is drawn whole.
    const expectDrawn = (label: string) => {
      if (fx.page.preview.querySelector(':scope > .preview-spacer') === null) expect(fx.page.preview.innerHTML, label).toBe(wholeRender(text));
      else expectDrawnPart(label);
      expectWholeCharacters(label);
    };
    show(text);
    completePreview();
    expectWhole(text, 'at first');
    expectDrawnPart('at first');
    expectWholeCharacters('at first');
    expect(fx.page.preview.querySelectorAll('.preview-spacer').length, 'inner spacers').toBe(4);
    const pieces = [...tricky, '$y^2$ ', '**bold** ', '😀', longLines(3)];
    for (let round = 1; round <= 40; round++) {
      const label = `round ${round}`;
      if (random() < 0.4) {
        const content = [...fx.page.preview.children].reduce((total, el) => total + heightOf(el), 0);
        pane.scrollBy(random() * (content + 32 - pane.height));
        expectDrawn(`${label}, scrolled`);
      }
      text = applyEdit(text, randomEdit(text, random, pieces));
      show(text);
      expectDrawn(label);
      if (round % 10 === 0) {
        completePreview();
        expectWhole(text, label);
      }
    }
  }, 120_000);

  it('keeps the nodes of the pieces an edit left alone', () => {
    const text = `${longParagraph(30_000, 2)}\n\nend`;
    show(text);
    completePreview();
    const paragraph = fx.page.preview.children[1];
    const before = [...paragraph.childNodes];
    const at = 200;
    show(text.slice(0, at) + 'Q' + text.slice(at));
    const after = [...fx.page.preview.children[1].childNodes];
    expect(fx.page.preview.children[1]).toBe(paragraph);
    const kept = after.filter((node) => before.includes(node));
    // The spacers and every piece but the edited one stay.
    expect(kept.length).toBeGreaterThan(before.length / 2);
    expect(after.filter((node) => !before.includes(node)).map((node) => node.textContent).join('')).toContain('Q');
    expectDrawnPart('after the edit');
  });
});
