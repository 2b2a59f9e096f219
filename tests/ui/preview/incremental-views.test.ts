// The source pane's fence lines and colours, the statistics and the outline follow each edit by
// redoing only what it changed; after every edit each must equal what the whole text gives.
import { EditorView } from '@codemirror/view';
import { beforeEach, describe, expect, it } from 'vitest';
import { fenceLines, scanFenceLines } from '../../../ui/source/fence-lines';
import { isFenceLine, lineSpans, type Span } from '../../../ui/source/highlight';
import { colouredRanges } from '../../../ui/markdown/code-colours';
import { outlineEntries, refreshOutline, resetOutline } from '../../../ui/source/outline';
import { sourceColours } from '../../../ui/source/colours';
import { setSourceText } from '../../../ui/source/text';
import { programmatic, sourceView } from '../../../ui/source/view';
import { refreshStatistics, resetStatistics, statisticsLine } from '../../../ui/source/statistics';
import { createDocument } from '../../../ui/workspace/document-list';
import { makeDocument } from '../../../bench/pipeline/corpus';
import { gutterNumbers, loadPage, sourceValue, type Fixture } from '../support/page';
import { applyEdit, randomEdit, seededRandom, type Edit } from '../support/random-edits';

let fx: Fixture;
beforeEach(() => {
  fx = loadPage();
  createDocument();
});

/** An edit as the pane takes it, without the pipeline, then the views under test refreshed. */
function editAndRefresh(edit: Edit): void {
  sourceView().dispatch({
    changes: { from: edit.start, to: edit.end, insert: edit.insert },
    annotations: programmatic.of(true),
  });
  refreshStatistics();
  refreshOutline();
}

/** The whole text set as showing a document or an undo sets it, then the views under test refreshed. */
function showAndRefresh(text: string): void {
  setSourceText(text);
  refreshStatistics();
  refreshOutline();
}

/** Brings code unit `offset` into the part of the text the pane draws. */
function scrollTo(offset: number): void {
  sourceView().dispatch({ effects: EditorView.scrollIntoView(offset, { y: 'center' }) });
}

/** A line as runs of characters that carry the same colour classes, e.g. "md-bold:**b**". */
function runs(pieces: readonly { text: string; classes: string }[]): string[] {
  const out: { text: string; classes: string }[] = [];
  for (const piece of pieces) {
    const last = out[out.length - 1];
    if (last && last.classes === piece.classes) last.text += piece.text;
    else if (piece.text !== '') out.push({ ...piece });
  }
  return out.map((run) => `${run.classes}:${run.text}`);
}

/** The runs a line should show, from its spans computed with the whole text. */
function expectedRuns(line: string, spans: readonly Span[]): string[] {
  const pieces: { text: string; classes: string }[] = [];
  // Spans count code units: a character outside the basic plane takes two.
  for (let at = 0; at < line.length; ) {
    const ch = String.fromCodePoint(line.codePointAt(at)!);
    const classes = spans.filter((s) => s.from <= at && at < s.to).map((s) => s.className);
    pieces.push({ text: ch, classes: [...new Set(classes)].sort().join(' ') });
    at += ch.length;
  }
  return runs(pieces);
}

/** The runs a drawn line shows: its text nodes with the md- classes of the elements around them. */
function drawnRuns(lineElement: Element): string[] {
  const pieces: { text: string; classes: string }[] = [];
  const walker = document.createTreeWalker(lineElement, NodeFilter.SHOW_TEXT);
  for (let node = walker.nextNode(); node; node = walker.nextNode()) {
    // The placeholder of an empty text is no part of the text.
    if (node.parentElement?.closest('.cm-placeholder')) continue;
    const classes = new Set<string>();
    for (let el = node.parentElement; el && el !== lineElement; el = el.parentElement) {
      for (const name of el.classList) if (name.startsWith('md-')) classes.add(name);
    }
    pieces.push({ text: node.textContent ?? '', classes: [...classes].sort().join(' ') });
  }
  return runs(pieces);
}

/** Each line's spans as "from-to class" in the line's code units, non-empty ones only, sorted. */
function spanList(spans: readonly Span[]): string[] {
  return spans
    .filter((s) => s.to > s.from)
    .map((s) => `${s.from}-${s.to} ${s.className}`)
    .sort();
}

/**
 * The pane's fence lines equal a scan of the whole text, and every line it draws shows, through
 * the colour plugin's decorations and in its markup, the spans the whole text gives that line.
 */
function expectColoured(text: string, where: string): void {
  const view = sourceView();
  const { doc } = view.state;
  const lines = text.split('\n');
  const fences = lines.flatMap((line, i) => (isFenceLine(line) ? [i + 1] : []));
  expect(scanFenceLines(doc), `fence scan, ${where}`).toEqual(fences);
  expect(view.state.field(fenceLines), `tracked fence lines, ${where}`).toEqual(fences);

  // Whether a fence is open where each line starts, counted from the top of the whole text.
  const inFence: boolean[] = [];
  let open = false;
  for (const line of lines) {
    inFence.push(open);
    if (isFenceLine(line)) open = !open;
  }
  // A line of fenced code also shows the colours of its block's code, cut to the line.
  const codeSpansOf = (n: number): string[] => {
    if (!inFence[n - 1] || isFenceLine(lines[n - 1])) return [];
    const open = fences.filter((f) => f < n).at(-1)!;
    const close = fences.find((f) => f > n) ?? lines.length + 1;
    const start = lines.slice(0, n - 1).join('\n').length + (n > 1 ? 1 : 0);
    const codeStart = lines.slice(0, open).join('\n').length + 1;
    const code = lines.slice(open, close - 1).join('\n');
    const info = lines[open - 1].replace(/^\s*`+/, '');
    const lineFrom = start - codeStart;
    const lineTo = lineFrom + lines[n - 1].length;
    return colouredRanges(code, info)
      .filter((range) => range.from < lineTo && range.to > lineFrom)
      .map((range) => `${Math.max(range.from, lineFrom) - lineFrom}-${Math.min(range.to, lineTo) - lineFrom} ${range.classes}`)
      .filter((span) => !/^(\d+)-\1 /.test(span));
  };
  const spansOf = (n: number) => lineSpans(lines[n - 1], inFence[n - 1]);

  // Decorations: exactly the lines in view have them, each exactly its spans. (jsdom lays nothing
  // out, so the view takes its whole viewport as visible.)
  const inView: number[] = [];
  for (let n = doc.lineAt(view.viewport.from).number; n <= doc.lineAt(view.viewport.to).number; n++) inView.push(n);
  const expected: Record<number, string[]> = {};
  for (const n of inView) expected[n] = [...spanList(spansOf(n)), ...codeSpansOf(n)].sort();
  const shown: Record<number, string[]> = {};
  for (const n of inView) shown[n] = [];
  const decorations = view.plugin(sourceColours)!.decorations;
  for (let cursor = decorations.iter(); cursor.value; cursor.next()) {
    const line = doc.lineAt(cursor.from);
    (shown[line.number] ??= []).push(`${cursor.from - line.from}-${cursor.to - line.from} ${cursor.value.spec.class}`);
  }
  for (const n of Object.keys(shown)) shown[Number(n)].sort();
  expect(shown, `decorations, ${where}`).toEqual(expected);

  // Markup: every line in view is drawn once, with its own text in the colours of its spans. (The
  // view also draws the caret's line when it is out of view, uncoloured until it comes into view.)
  const drawn = new Map<number, Element[]>();
  for (const el of view.contentDOM.querySelectorAll('.cm-line')) {
    const n = doc.lineAt(view.posAtDOM(el)).number;
    drawn.set(n, [...(drawn.get(n) ?? []), el]);
  }
  expect(
    inView.map((n) => [n, ...(drawn.get(n) ?? []).map((el) => drawnRuns(el))]),
    `drawn lines, ${where}`,
  ).toEqual(inView.map((n) => [n, expectedRuns(lines[n - 1], spansOf(n))]));
  // One number beside each line in view.
  expect(gutterNumbers(), `line numbers, ${where}`).toEqual(inView.map(String));
}

function fullOutline(text: string): string[][] {
  const entries = outlineEntries(text);
  if (entries.length === 0) return [['side-empty', '暂无标题', '']];
  return entries.map((e) => [`outline-item level-${e.level}`, e.title, e.title]);
}

function expectRebuilt(text: string, where: string): void {
  const { status, outlineList } = fx.page;
  expect(sourceValue(), `source text, ${where}`).toBe(text);
  expectColoured(text, where);
  expect(status.textContent, `statistics, ${where}`).toBe(statisticsLine(text, false));
  const items = [...outlineList.children] as HTMLElement[];
  expect(items.map((li) => [li.className, li.textContent ?? '', li.title]), `outline, ${where}`).toEqual(fullOutline(text));
}

const fenceText = [
  '# 标题 One',
  '',
  '```js',
  'const a = 1;',
  '# inside a fence',
  '```',
  '   ',
  '  ```',
  '  indented fence',
  '  ```',
  '## Two **bold** & <b>',
  '中文段落，带有 `代码` 和 [链接](u)。',
  '````',
  'four backticks',
  '````',
  '- item',
  '> quote',
  '```',
  'unclosed to the end',
  '### Three',
  '',
].join('\n');

describe('views patched edit by edit equal a rebuild', () => {
  const corpus = makeDocument(20_000);
  const corpusLines = corpus.split('\n');
  const pieces = [
    ...Array.from({ length: 8 }, (_, i) => corpusLines.slice(i * 40, i * 40 + 1 + (i % 5)).join('\n') + '\n'),
    '```\n',
    '\n```\ncode\n',
    '# 新标题\n',
    '\n\n',
    '\t中文\t',
  ];

  const typing = (text: string, random: () => number) => randomEdit(text, random, pieces);
  // Pastes of hundreds of lines and deletions of up to nearly the whole text, between typing.
  const pasteLines = makeDocument(60_000).split('\n');
  const bulk = (text: string, random: () => number): Edit => {
    const kind = random();
    if (kind < 0.25) {
      const count = 20 + Math.floor(random() * 700);
      const from = Math.floor(random() * (pasteLines.length - count));
      const at = Math.floor(random() * (text.length + 1));
      return { start: at, end: at, insert: pasteLines.slice(from, from + count).join('\n') + '\n' };
    }
    if (kind < 0.33) {
      const length = Math.floor(random() * text.length);
      const start = Math.floor(random() * (text.length - length + 1));
      return { start, end: start + length, insert: '' };
    }
    return typing(text, random);
  };

  it.each([
    ['a generated document', corpus, 1, 250, typing],
    ['a text full of fences, headings and Chinese', fenceText, 2, 2500, typing],
    ['an empty text', '', 3, 1000, typing],
    ['big pastes and deletions', corpus, 4, 300, bulk],
  ])('%s', (_name, start, seed, steps, edit) => {
    const random = seededRandom(seed);
    let text = start;
    showAndRefresh(text);
    expectRebuilt(text, 'first refresh');
    for (let step = 1; step <= steps; step++) {
      const change = edit(text, random);
      // The view goes where the edit will be, or anywhere, or stays: lines far below the top take
      // their fence state from the tracked fence lines, and an edit above the view, opening or
      // closing a fence, recolours the lines in view.
      const view = random();
      if (view < 0.25) scrollTo(change.start);
      else if (view < 0.5) scrollTo(Math.floor(random() * (text.length + 1)));
      text = applyEdit(text, change);
      // Now and then the whole text is set, as showing a document or an undo does.
      if (step % 7 === 0) showAndRefresh(text);
      else editAndRefresh(change);
      expectRebuilt(text, `seed ${seed}, step ${step}`);
    }
  }, 300_000);
});

describe('fence lines and colours after an edit', () => {
  const lines = ['# Title', 'intro', 'intro', 'intro', 'intro', 'one', '``', 'two', '```', 'three', 'four'];
  const base = lines.join('\n');
  const withLine = (index: number, line: string) => lines.map((l, i) => (i === index ? line : l)).join('\n');
  const at = (line: number) => lines.slice(0, line).join('\n').length + 1;

  it.each([
    ['typing in a line', base, { start: at(5) + 3, end: at(5) + 3, insert: '!' }, [9]],
    ['typing the third backtick of a fence: every following line flips', base, { start: at(6), end: at(6), insert: '`' }, [7, 9]],
    ['removing it again', withLine(6, '```'), { start: at(6), end: at(6) + 1, insert: '' }, [9]],
    ['typing inside an open fence', base, { start: at(9) + 5, end: at(9) + 5, insert: '!' }, [9]],
    ['breaking a fence line in two', base, { start: at(8) + 1, end: at(8) + 1, insert: '\n' }, []],
    ['joining two lines into a fence line', base, { start: at(6) + 2, end: at(7), insert: '`' }, [7, 8]],
    ['a line break at the end', base, { start: base.length, end: base.length, insert: '\n' }, [9]],
    ['removing the last line break', base + '\n', { start: base.length, end: base.length + 1, insert: '' }, [9]],
    ['inserting lines with a fence at the top', base, { start: 0, end: 0, insert: 'new\n```\n' }, [2, 11]],
    ['deleting the lines around a fence', base, { start: at(7), end: at(10), insert: '' }, []],
    ['replacing everything', base, { start: 0, end: base.length, insert: 'other\n```\ntext' }, [2]],
    ['deleting all lines', base, { start: 0, end: base.length, insert: '' }, []],
  ])('%s', (_name, before, edit, fences) => {
    showAndRefresh(before);
    editAndRefresh(edit);
    const after = applyEdit(before, edit);
    expect(sourceView().state.field(fenceLines)).toEqual(fences);
    expectRebuilt(after, 'after the edit');
  });

  it('colours the lines below an opened fence as code and those below a closed one as text again', () => {
    showAndRefresh('a **b**\n``\n# c\n```');
    editAndRefresh({ start: 8, end: 8, insert: '`' });
    const drawn = () => [...sourceView().contentDOM.querySelectorAll('.cm-line')].map((el) => el.innerHTML);
    expect(drawn()).toEqual([
      'a <span class="md-bold">**b**</span>',
      '<span class="md-code-fence">```</span>',
      '<span class="md-code-block"># c</span>',
      '<span class="md-code-fence">```</span>',
    ]);
    editAndRefresh({ start: 8, end: 9, insert: '' });
    expect(drawn()).toEqual([
      'a <span class="md-bold">**b**</span>',
      '``',
      '<span class="md-heading">#</span> <span class="md-heading-text">c</span>',
      '<span class="md-code-fence">```</span>',
    ]);
  });

  it('ends with a numbered empty line after a final line break, and has one for an empty text', () => {
    showAndRefresh('a\n');
    expect(gutterNumbers()).toEqual(['1', '2']);
    expectRebuilt('a\n', 'a final line break');
    showAndRefresh('');
    expect(gutterNumbers()).toEqual(['1']);
    expectRebuilt('', 'an empty text');
    expect(fx.page.status.textContent).toBe('行 0 · 0 字 · 0 字符');
  });
});

describe('after a reset', () => {
  it('the next refresh builds the statistics and the outline from the whole text', () => {
    const { outlineList } = fx.page;
    showAndRefresh('# A\nb\nc');
    const before = outlineList.children[0];
    resetStatistics();
    resetOutline();
    showAndRefresh('# A\nb\nc!');
    expect(outlineList.children[0]).not.toBe(before);
    expectRebuilt('# A\nb\nc!', 'after the reset');
  });
});
