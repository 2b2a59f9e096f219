// The rich-text editor's own plugins in the real editor: the change report's timing and what
// counts as a change, heading ids set on load and kept after edits, the numbers of ordered lists,
// and blocks far from the view.
import { editorViewCtx, serializerCtx } from '@milkdown/core';
import type { Editor } from '@milkdown/core';
import { headingIdGenerator, headingSchema } from '@milkdown/preset-commonmark';
import type { Node } from '@milkdown/prose/model';
import { EditorState, TextSelection, type Transaction } from '@milkdown/prose/state';
import type { EditorView } from '@milkdown/prose/view';
import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import { buildMilkdownEditor, listTypes, parseDocument } from '../../../ui/wysiwyg/surface';
import { NodeAttributeStep } from '../../../ui/wysiwyg/attribute-step';
import { DEFERRED_CLASS, drawBlocks, forgetBlocks, isTopLevelStart } from '../../../ui/wysiwyg/deferred-blocks';
import { headingList, warmHeadingIds, withHeadingIds } from '../../../ui/wysiwyg/heading-ids';
import { checkListOrder } from '../../../ui/wysiwyg/list-order';
import { hasTable } from '../../../ui/wysiwyg/tables';
import { blockIndex } from '../../../ui/wysiwyg/touched-blocks';
import type { ChangeReport } from '../../../ui/wysiwyg/report';
import { seededRandom } from '../support/random-edits';
import { randomTransaction } from '../support/random-transactions';

let editor: Editor;
let report: ChangeReport;
let reports = 0;
let view: EditorView;

beforeAll(async () => {
  document.body.innerHTML = '<div id="milkdown"></div>';
  ({ editor, report } = await buildMilkdownEditor({ onChange: () => reports++, editable: () => true }));
  view = editor.ctx.get(editorViewCtx);
});

/** Loads a text as the rich-text surface does: a new state, the report told, and the look ahead of typing. */
function load(text: string): void {
  const doc = parseDocument(editor.ctx, text);
  view.updateState(EditorState.create({ doc, plugins: view.state.plugins }));
  report.settled(view.state.doc);
  warmHeadingIds(doc, headingSchema.type(editor.ctx), () => false);
  checkListOrder(doc, listTypes(editor.ctx), () => false);
}

const type = (text: string, at = 1) => view.dispatch(view.state.tr.insertText(text, at));

describe('the change report', () => {
  beforeEach(() => {
    vi.useFakeTimers();
    load('first');
    reports = 0;
  });
  afterEach(() => vi.useRealTimers());

  it('comes 200 ms after the last of several changes, once', () => {
    type('a');
    vi.advanceTimersByTime(150);
    type('b');
    vi.advanceTimersByTime(199);
    expect(reports).toBe(0);
    vi.advanceTimersByTime(1);
    expect(reports).toBe(1);
    vi.advanceTimersByTime(1000);
    expect(reports).toBe(1);
  });

  it.each<[string, () => void, number]>([
    ['a load', () => load('second'), 0],
    ['a change kept out of the undo history', () => view.dispatch(view.state.tr.insertText('x', 1).setMeta('addToHistory', false)), 0],
    ['a selection change', () => view.dispatch(view.state.tr.setSelection(TextSelection.create(view.state.doc, 3))), 0],
    ['typing and taking it back', () => (type('x'), view.dispatch(view.state.tr.delete(1, 2))), 0],
    ['typing after a load', () => (load('second'), type('x')), 1],
    ['a stored mark with no text', () => view.dispatch(view.state.tr.addStoredMark(view.state.schema.marks.strong.create())), 0],
  ])('after %s, the report count is as due', (_, act, expected) => {
    act();
    vi.advanceTimersByTime(500);
    expect(reports).toBe(expected);
  });

  it('is not due any more once a load replaces a changed document', () => {
    type('x');
    vi.advanceTimersByTime(100);
    load('second');
    vi.advanceTimersByTime(500);
    expect(reports).toBe(0);
  });
});

describe('heading ids', () => {
  const ids = () => [...view.dom.querySelectorAll('h1, h2, h3')].map((h) => h.id);
  const attrs = () => {
    const found: string[] = [];
    view.state.doc.descendants((node) => {
      if (node.type.name === 'heading') found.push(node.attrs.id);
    });
    return found;
  };

  it.each<[string, string, string[]]>([
    ['repeats numbered in document order', '# Intro\n\n## Intro\n\n- # Intro\n\n# Other', ['intro', 'intro-#2', 'intro-#3', 'other']],
    ['an empty heading left without one', '# A b\n\n#\n\n# a B', ['a-b', '', 'a-b-#2']],
    ['inside quotes and lists', '> # Q\n\n1. ## Q\n   > ### q', ['q', 'q-#2', 'q-#3']],
  ])('are set on load: %s', (_, text, expected) => {
    load(text);
    expect(attrs()).toEqual(expected);
    expect(ids().filter((id) => id !== '')).toEqual(expected.filter((id) => id !== ''));
  });

  it('follow an edit of a heading and of the headings after it', () => {
    load('# One\n\n# Two\n\n# Two');
    expect(attrs()).toEqual(['one', 'two', 'two-#2']);
    // "One" becomes "Two": every later repeat moves up by one.
    view.dispatch(view.state.tr.insertText('Two', 1, 4));
    expect(attrs()).toEqual(['two', 'two-#2', 'two-#3']);
    expect(ids()).toEqual(['two', 'two-#2', 'two-#3']);
  });

  it('come with the edit, in one update of the view, and wait for a composition to end', () => {
    load('# One\n\n# Two');
    const updateState = view.updateState.bind(view);
    let updates = 0;
    view.updateState = (state) => {
      updates++;
      updateState(state);
    };
    try {
      view.dispatch(view.state.tr.insertText('Two', 1, 4));
      expect([attrs(), updates]).toEqual([['two', 'two-#2'], 1]);

      // Typed through an input method: the heading keeps its attributes until the input ends.
      (view as unknown as { input: { composing: boolean } }).input.composing = true;
      view.dispatch(view.state.tr.insertText('One', 1, 4));
      expect(attrs()).toEqual(['two', 'two-#2']);
      (view as unknown as { input: { composing: boolean } }).input.composing = false;
      view.dispatch(view.state.tr.setSelection(TextSelection.create(view.state.doc, 2)));
      expect(attrs()).toEqual(['one', 'two']);
    } finally {
      view.updateState = updateState;
    }
  });

  // A heading drawn anew loses the caret's text node, and the engine pays for putting the
  // selection back; only what changes the element's kind or content may draw it anew.
  it.each<[string, string, () => void, string, boolean, [string, string | null]]>([
    ['typing in a heading keeps its element', '# One\n\n# Two', () => type('s', 4), 'h1', true, ['id', 'ones']],
    ['a heading whose id gives way keeps it too', '# Two\n\n# One', () => view.dispatch(view.state.tr.insertText('Two', 6, 9)), 'h1:last-of-type', true, ['id', 'two-#2']],
    ['a new level is a new element', '# One', () => view.dispatch(view.state.tr.setNodeMarkup(0, undefined, { ...view.state.doc.firstChild!.attrs, level: 2 })), ':is(h1, h2)', false, ['id', 'one']],
    ['a list that starts elsewhere keeps its element', '3. a\n4. b', () => view.dispatch(view.state.tr.setNodeMarkup(0, undefined, { ...view.state.doc.firstChild!.attrs, order: 7 })), 'ol', true, ['start', '7']],
  ])('change the element in place: %s', (_, text, change, selector, same, [name, value]) => {
    load(text);
    const before = view.dom.querySelector(selector)!;
    change();
    const after = view.dom.querySelector(selector)!;
    expect([after === before, after.getAttribute(name)]).toEqual([same, value]);
    expect(after.textContent).toBe(view.state.doc.nodeAt(view.posAtDOM(after, 0) - 1)!.textContent);
  });

  it.each<[string, string, number]>([
    ['a heading at the top level', 'para\n\n# One\n\nafter', 0],
    ['a heading in a list in a quote', '> - a\n>\n>   ## Two\n\nafter', 3],
  ])('set in place with the same document as a replace gives: %s', (_, text, depth) => {
    load(text);
    const before = view.state.doc;
    let pos = -1;
    before.descendants((node, at) => {
      if (pos === -1 && node.type.name === 'heading') pos = at;
    });
    expect(before.resolve(pos).depth).toBe(depth);
    const inPlace = view.state.tr.step(new NodeAttributeStep(pos, 'id', 'new-id'));
    const replaced = view.state.tr.setNodeMarkup(pos, undefined, { ...before.nodeAt(pos)!.attrs, id: 'new-id' });
    expect(inPlace.doc.eq(replaced.doc)).toBe(true);
    expect(inPlace.doc.nodeAt(pos)!.attrs.id).toBe('new-id');
    expect(inPlace.steps[0].invert(before).apply(inPlace.doc).doc!.eq(before)).toBe(true);
    expect(new NodeAttributeStep(before.content.size + 5, 'id', 'x').apply(before).failed).toBeTruthy();
  });

  it('are what a whole pass gives after any random edit', () => {
    load('# A\n\ntext\n\n## A\n\n- # A\n- item\n\n> ## B\n\nmore text\n\n# B');
    const random = seededRandom(11);
    const headingIds = (doc: Node) => {
      const found: string[] = [];
      doc.descendants((node) => {
        if (node.type.name === 'heading') found.push(node.attrs.id);
      });
      return found;
    };
    for (let i = 0; i < 400; i++) {
      const tr = randomTransaction(editor.ctx, view.state, random);
      if (!tr) continue;
      view.dispatch(tr);
      const whole = withHeadingIds(view.state.doc, headingSchema.type(editor.ctx), editor.ctx.get(headingIdGenerator.key));
      expect(headingIds(view.state.doc), `after edit ${i}`).toEqual(headingIds(whole));
      // The list the look goes through, carried over from edit to edit, is the document's.
      const { doc } = view.state;
      const positions: number[] = [];
      doc.descendants((node, pos) => {
        if (node.type.name === 'heading') positions.push(pos);
      });
      const list = headingList(doc, headingSchema.type(editor.ctx));
      expect(list.positions, `headings after edit ${i}`).toEqual(positions);
      expect(list.nodes.every((node, k) => doc.nodeAt(positions[k]) === node), `heading nodes after edit ${i}`).toBe(true);
    }
  });
});

describe('ordered lists', () => {
  /** Items whose label is not their number in the list, and bullet lists that hold ordered items first. */
  const outOfOrder = (doc: Node) => {
    const found: string[] = [];
    doc.descendants((node) => {
      if (node.type.name === 'ordered_list') {
        node.forEach((item, _, index) => {
          if (item.attrs.label !== `${index + (node.attrs.order ?? 1)}.`) found.push(`${item.textContent}: ${item.attrs.label}`);
        });
      }
      if (node.type.name === 'bullet_list' && node.firstChild?.attrs.listType === 'ordered') found.push(`bullet ${node.textContent}`);
      return !node.isTextblock;
    });
    return found;
  };

  it('number a new item and the items after it', () => {
    load('1. a\n2. b\n\ntext\n\n3. c\n4. d');
    // The end of "a": a new item after it.
    view.dispatch(view.state.tr.split(4, 2));
    expect(outOfOrder(view.state.doc)).toEqual([]);
    const labels: string[] = [];
    view.state.doc.descendants((node) => {
      if (node.type.name === 'list_item') labels.push(node.attrs.label);
    });
    expect(labels).toEqual(['1.', '2.', '3.', '3.', '4.']);
  });

  it('stay numbered after any random edit', () => {
    load('1. one\n2. two\n\n- x\n\n5. five\n6. six\n   1. nested\n\ntext');
    const random = seededRandom(5);
    for (let i = 0; i < 400; i++) {
      const tr = randomTransaction(editor.ctx, view.state, random);
      if (!tr) continue;
      view.dispatch(tr);
      expect(outOfOrder(view.state.doc), `after edit ${i}`).toEqual([]);
    }
  });
});

describe('tables', () => {
  it.each<[string, (pos: number, attrs: Record<string, unknown>) => Transaction]>([
    ['its markup', (pos, attrs) => view.state.tr.setNodeMarkup(pos, undefined, { ...attrs, alignment: 'center' })],
    ['an attribute', (pos) => view.state.tr.setNodeAttribute(pos, 'alignment', 'center')],
  ])("put a cell in its column header's alignment after an edit of the header's %s", (_, edit) => {
    load('| a | b |\n| :- | -: |\n| 1 | 2 |\n\ntext');
    const cells = () => {
      const found: [Node, number][] = [];
      view.state.doc.descendants((node, pos) => {
        if (node.type.name === 'table_header' || node.type.name === 'table_cell') found.push([node, pos]);
      });
      return found;
    };
    const [header, pos] = cells()[1];
    view.dispatch(edit(pos, header.attrs));
    expect(cells().map(([cell]) => cell.attrs.alignment)).toEqual(['left', 'center', 'left', 'center']);
  });

  it.each([
    ['at the top level', '| a | b |\n|---|---|\n| 1 | 2 |\n\ntext'],
    ['in a list', '- item\n\n  | a | b |\n  |---|---|\n  | 1 | 2 |\n\ntext'],
  ])('get back a cell taken out of a row, %s', (_, text) => {
    load(text);
    const rowCells = () => {
      const found: number[] = [];
      view.state.doc.descendants((node) => {
        if (node.type.name === 'table_row') found.push(node.childCount);
      });
      return found;
    };
    expect(rowCells()).toEqual([2]);
    let cell = -1;
    view.state.doc.descendants((node, pos) => {
      if (node.type.name === 'table_cell' && node.textContent === '2') cell = pos;
    });
    view.dispatch(view.state.tr.delete(cell, cell + view.state.doc.nodeAt(cell)!.nodeSize));
    expect(rowCells()).toEqual([2]);
  });

  it.each([
    ['a table', '| a |\n|---|\n| 1 |', true],
    ['a list holding a table', '- item\n\n  | a |\n  |---|\n  | 1 |', true],
    ['a quote holding a list', '> quote\n>\n> - item', false],
    ['a paragraph', 'text', false],
  ])('are found in %s: %s', (_, text, expected) => {
    expect(hasTable(parseDocument(editor.ctx, text).firstChild!)).toBe(expected);
  });
});

describe('blocks far from the view', () => {
  const long = Array.from({ length: 400 }, (_, i) => `Paragraph ${i} ${'words '.repeat(20)}end`).join('\n\n');
  const firstWords = (element: Element) => element.textContent!.split(' ').slice(0, 2).join(' ');
  const drawnTexts = () => [...view.dom.children].filter((e) => !e.classList.contains(DEFERRED_CLASS)).map(firstWords);
  const blockPos = (index: number) => view.state.doc.resolve(0).posAtIndex(index, 0);

  it('are told apart from nested blocks by their start alone', () => {
    load('# A\n\n- item\n  - nested\n\n> quote\n>\n> - in a quote\n\n1. one\n\n   two\n\ntext');
    const { doc } = view.state;
    for (let pos = 0; pos <= doc.content.size + 1; pos++) {
      const expected = pos < doc.content.size && doc.resolve(pos).depth === 0;
      expect(isTopLevelStart(doc, pos), `at ${pos}`).toBe(expected);
      // And each position finds the top-level block it is in, as resolving it does.
      const within = doc.resolve(Math.min(pos, doc.content.size)).index(0);
      expect(blockIndex(doc, pos), `block at ${pos}`).toBe(Math.min(within, doc.childCount - 1));
    }
  });

  it('are empty boxes after a load until the selection, an edit or the view reaches them', () => {
    load(long);
    const first = drawnTexts();
    expect(first[0]).toBe('Paragraph 0');
    expect(first.length).toBeLessThan(100);
    expect(view.dom.querySelectorAll(`.${DEFERRED_CLASS}`).length).toBe(400 - first.length);

    // The selection's block and its neighbours, so the arrow keys never land on an empty box.
    view.dispatch(view.state.tr.setSelection(TextSelection.create(view.state.doc, blockPos(300) + 1)));
    expect(drawnTexts()).toEqual(expect.arrayContaining(['Paragraph 299', 'Paragraph 300', 'Paragraph 301']));
    expect(drawnTexts()).not.toContain('Paragraph 302');

    view.dispatch(view.state.tr.insertText('typed ', blockPos(350) + 1));
    expect(drawnTexts()).toContain('typed Paragraph');

    drawBlocks(view, [blockPos(200)]);
    expect(drawnTexts()).toContain('Paragraph 200');
    expect(drawnTexts()).not.toContain('Paragraph 199');
  });

  it("are empty boxes again, of the height they had, once left far behind, but for the selection's", () => {
    load(long);
    drawBlocks(view, [blockPos(200), blockPos(250)]);
    view.dispatch(view.state.tr.setSelection(TextSelection.create(view.state.doc, blockPos(300) + 1)));
    const doc = view.state.doc;
    forgetBlocks(view, [[blockPos(200), 123], [blockPos(250), 45], [blockPos(299), 10], [blockPos(300), 10], [blockPos(301), 10]]);
    expect(view.state.doc).toBe(doc);
    expect(drawnTexts()).not.toContain('Paragraph 200');
    expect(drawnTexts()).not.toContain('Paragraph 250');
    expect(drawnTexts()).toEqual(expect.arrayContaining(['Paragraph 299', 'Paragraph 300', 'Paragraph 301']));
    expect((view.nodeDOM(blockPos(200)) as HTMLElement).style.height).toBe('123px');
    // Drawn again when the view comes back.
    drawBlocks(view, [blockPos(200)]);
    expect(drawnTexts()).toContain('Paragraph 200');
    expect((view.nodeDOM(blockPos(200)) as HTMLElement).style.height).toBe('');
  });

  it('are laid out two boxes for each run of them, its first and last, as tall as the run, as blocks are drawn and let go', () => {
    /** Each run of empty boxes: how tall its first box is, its boxes, what they add up to, which are laid out. */
    const runs = () => {
      const found: { shown: number; boxes: number; total: number; last: number; laidOut: number[] }[] = [];
      let run: (typeof found)[number] | null = null;
      for (const child of view.dom.children as HTMLCollectionOf<HTMLElement>) {
        if (!child.classList.contains(DEFERRED_CLASS)) {
          run = null;
          continue;
        }
        const height = parseFloat(child.style.height);
        if (!run) {
          expect(child.style.boxSizing).toBe('content-box');
          found.push((run = { shown: height + (parseFloat(child.style.paddingBottom) || 0), boxes: 0, total: 0, last: 0, laidOut: [] }));
        }
        if (child.style.display !== 'none') run.laidOut.push(run.boxes);
        run.boxes++;
        run.total += height;
        run.last = height;
      }
      return found;
    };
    const whole = (count: number) => {
      const found = runs();
      const laidOut = (boxes: number) => (boxes > 1 ? [0, boxes - 1] : [0]);
      expect(found.map((run) => [run.laidOut, run.shown])).toEqual(
        found.map((run) => [laidOut(run.boxes), run.boxes > 1 ? run.total - run.last : run.total]),
      );
      expect(found.length).toBe(count);
      return found;
    };
    load(long);
    const [loaded] = whole(1);
    drawBlocks(view, [blockPos(200)]);
    const [before, after] = whole(2);
    expect(before.total + after.total).toBeLessThan(loaded.total);
    forgetBlocks(view, [[blockPos(200), 123]]);
    expect(whole(1)[0].total).toBe(before.total + after.total + 123);
    // An edit that puts a drawn block among them splits their run too.
    view.dispatch(view.state.tr.insert(blockPos(300), view.state.schema.nodes.paragraph.create(null, view.state.schema.text('new'))));
    whole(2);
  });

  it.each<[string, boolean, (size: number) => [number, number]]>([
    ['Ctrl+End', false, (size) => [size - 1, size - 1]],
    ['Ctrl+Shift+End', true, (size) => [5, size - 1]],
    ['Ctrl+Home', false, () => [1, 1]],
  ])('let %s reach the edge of the document', (keys, shiftKey, expected) => {
    load(long);
    view.dispatch(view.state.tr.setSelection(TextSelection.create(view.state.doc, 5)));
    view.dom.dispatchEvent(new KeyboardEvent('keydown', { key: keys.endsWith('End') ? 'End' : 'Home', ctrlKey: true, shiftKey, bubbles: true }));
    const { anchor, head } = view.state.selection;
    expect([anchor, head]).toEqual(expected(view.state.doc.content.size));
  });

  it('typeset a display formula only once it is drawn', () => {
    load(`${long}\n\n$$\nx^2\n$$`);
    const formula = () => view.dom.querySelector<HTMLElement>('div[data-type=math_block]')!;
    expect(formula().dataset.value).toBe('x^2');
    expect(formula().querySelector('.katex')).toBeNull();
    expect(formula().style.height).not.toBe('');
    drawBlocks(view, [blockPos(400)]);
    expect(formula().querySelector('.katex')).not.toBeNull();
    expect(formula().style.height).toBe('');
  });

  it('leave the document, its Markdown and edits across them whole', () => {
    load(long);
    expect(editor.ctx.get(serializerCtx)(view.state.doc)).toBe(`${long}\n`);
    view.dispatch(view.state.tr.delete(blockPos(100), blockPos(300)));
    expect(view.state.doc.childCount).toBe(200);
    expect(view.state.doc.child(100).textContent).toBe(`Paragraph 300 ${'words '.repeat(20)}end`);
    expect(editor.ctx.get(serializerCtx)(view.state.doc)).toBe(`${long.split('\n\n').filter((_, i) => i < 100 || i >= 300).join('\n\n')}\n`);
  });
});
