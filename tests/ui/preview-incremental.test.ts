import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { makeDocument } from '../../bench/pipeline/corpus';
import { createMarkdownRenderer } from '../../ui/render/markdown';
import {
  completePreview,
  drawnBlockRange,
  previewBlocksHtml,
  previewPending,
  previewStep,
  renderPreview,
  resetPreview,
  usePreviewLayout,
  type PaneLayout,
} from '../../ui/render/preview';
import { loadPage, putSource, type Fixture } from './support/page';
import { applyEdit, randomEdit, seededRandom } from './support/random-edits';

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
  /** The user scrolls the pane to `top`, as far as it scrolls. */
  scrollBy(top: number) {
    const content = this.layOut().get(fx.page.preview)! + 32;
    this.top = Math.round(Math.max(0, Math.min(top, content - this.height)));
    this.element.dispatchEvent(new Event('scroll'));
  }
}

function heightOf(el: Element): number {
  if (el.classList.contains('preview-spacer')) return parseFloat((el as HTMLElement).style.height) || 0;
  return 18 + Math.ceil((el.textContent ?? '').length / 4);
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
  expect(drawnHtml(), label).toBe(asDom(blocks.slice(first, last).join('')));
  const spacers = fx.page.preview.querySelectorAll('.preview-spacer');
  expect(spacers, label).toHaveLength(2);
  const above = heightOf(spacers[0]);
  const drawn = [...fx.page.preview.children].slice(1, -1).reduce((total, el) => total + heightOf(el), 0);
  const viewTop = pane.top - 16;
  expect(above, label).toBeLessThanOrEqual(Math.max(0, viewTop) + 1);
  if (last < blocks.length && !previewPending()) expect(above + drawn, label).toBeGreaterThanOrEqual(viewTop + pane.height - 1);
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

  it('renders links with references defined far below, once the outline reaches them', () => {
    const text = `see [far] and [near]\n\n[near]: /n\n\n${corpus}\n\n[far]: /f "Far"\n`;
    show(text);
    expect(previewPending()).toBe(true);
    completePreview();
    expectWhole(text, 'complete');
    expectDrawnPart('complete');
    expect(fx.page.preview.querySelector('a[href="/f"]')?.getAttribute('title')).toBe('Far');
  });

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
