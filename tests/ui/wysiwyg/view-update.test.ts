// The rich-text editor's view after a change draws what a view made afresh for the same state
// draws: a change redraws only the run of blocks it touched, and the blocks around it must keep
// their views only where their node and decorations are the same.
import { editorViewCtx } from '@milkdown/core';
import type { Editor } from '@milkdown/core';
import { Fragment } from '@milkdown/prose/model';
import { EditorState, TextSelection, type Transaction } from '@milkdown/prose/state';
import { CellSelection } from '@milkdown/prose/tables';
import { Decoration, DecorationSet, EditorView } from '@milkdown/prose/view';
import { beforeAll, describe, expect, it } from 'vitest';
import { buildMilkdownEditor, parseDocument } from '../../../ui/wysiwyg/surface';
import { drawBlocks } from '../../../ui/wysiwyg/deferred-blocks';
import { seededRandom } from '../support/random-edits';
import { randomTransaction } from '../support/random-transactions';

let editor: Editor;
let view: EditorView;

beforeAll(async () => {
  document.body.innerHTML = '<div id="milkdown"></div>';
  ({ editor } = await buildMilkdownEditor({ onChange: () => {}, editable: () => true }));
  view = editor.ctx.get(editorViewCtx);
});

const pieces = [
  '# One',
  'a paragraph with *emphasis* and `code`',
  '- item\n- item two\n  - nested\n\n  > quoted in a list',
  '> a quote\n>\n> - with a list',
  '1. first\n2. second',
  '| a | b |\n|---|---|\n| 1 | 2 |',
  '```\ncode\n```',
  '- [ ] task\n- [x] done',
  '$$\nx^2\n$$',
  '---',
  '## Two',
  'last paragraph',
];
// Long enough that the blocks after the first screens are empty boxes until drawn.
const text = Array.from({ length: 8 }, () => pieces.join('\n\n')).join('\n\n');

/**
 * A view's markup, without the marking of a selected node (a view out of the page leaves it out)
 * and the empty attributes that marking, or a drawn box, leaves behind.
 */
const markup = (dom: HTMLElement) => dom.innerHTML.replace(/ class="ProseMirror-selectednode"| draggable="true"| style=""| class=""/g, '');

/** The editor's markup as a view made for its state alone draws it. */
function drawnAfresh(state: EditorState): string {
  // The plugin that empties the editor's container at start has no part in drawing the document.
  const drawing = state.plugins.filter((plugin) => !(plugin as unknown as { key: string }).key.startsWith('MILKDOWN_VIEW_CLEAR'));
  const fresh = new EditorView(document.createElement('div'), { ...view.props, state: state.reconfigure({ plugins: drawing }), dispatchTransaction: () => {} });
  try {
    return markup(fresh.dom);
  } finally {
    fresh.destroy();
  }
}

/** Top-level block starts of the current document. */
const starts = () => {
  const found: number[] = [];
  view.state.doc.forEach((_, offset) => found.push(offset));
  return found;
};

/** A change of the selection only: the decorations drawn inside blocks around it change. */
function reselect(random: () => number): Transaction | null {
  const { doc } = view.state;
  const tables: number[] = [];
  doc.descendants((node, pos) => {
    if (node.type.name === 'table') tables.push(pos);
  });
  if (tables.length > 0 && random() < 0.5) {
    const table = tables[Math.floor(random() * tables.length)];
    // From the first cell to the last: a selection of cells, each decorated.
    const cells: number[] = [];
    doc.nodeAt(table)!.descendants((node, pos) => {
      if (!String(node.type.spec.tableRole).includes('cell')) return true;
      cells.push(table + 1 + pos);
      return false;
    });
    const $first = doc.resolve(cells[0]);
    const $last = doc.resolve(cells[cells.length - 1]);
    return view.state.tr.setSelection(new CellSelection($first, $last));
  }
  const pos = Math.floor(random() * doc.content.size);
  return view.state.tr.setSelection(TextSelection.near(doc.resolve(pos)));
}

/** Edits the random edits of the editor tests leave out: blocks moved, the same block repeated far away, the top level reordered. */
function reshuffle(random: () => number): Transaction | null {
  const { doc } = view.state;
  if (doc.childCount < 2) return null;
  const tr = view.state.tr;
  const at = starts();
  const from = Math.floor(random() * doc.childCount);
  const block = doc.child(from);
  const kind = random();
  if (kind < 0.4) {
    tr.delete(at[from], at[from] + block.nodeSize);
    const to = Math.floor(random() * tr.doc.childCount + 1);
    let pos = 0;
    for (let i = 0; i < to; i++) pos += tr.doc.child(i).nodeSize;
    tr.insert(pos, block);
  } else if (kind < 0.7) {
    tr.insert(random() < 0.5 ? 0 : doc.content.size, block);
  } else {
    const children: (typeof block)[] = [];
    doc.forEach((child) => children.push(child));
    for (let i = children.length - 1; i > 0; i--) {
      const j = Math.floor(random() * (i + 1));
      [children[i], children[j]] = [children[j], children[i]];
    }
    tr.replaceWith(0, doc.content.size, Fragment.fromArray(children));
  }
  return tr;
}

describe('the view after a change', () => {
  it.each([3, 8, 21])('draws what a fresh view draws, after any random edit (seed %i)', (seed) => {
    view.updateState(EditorState.create({ doc: parseDocument(editor.ctx, text), plugins: view.state.plugins }));
    const random = seededRandom(seed);
    // The view of the top level must keep the views of the blocks it leaves alone.
    expect(typeof (Object.getPrototypeOf((view as unknown as { docView: object }).docView) as Record<string, unknown>).updateBlockChildrenAround).toBe('function');
    for (let i = 0; i < 200; i++) {
      const kind = random();
      if (kind < 0.1) {
        // Blocks marked drawn: decorations change, the document does not.
        const all = starts();
        drawBlocks(view, [all[Math.floor(random() * all.length)]]);
      } else {
        const tr = kind < 0.2 ? reselect(random) : kind < 0.3 ? reshuffle(random) : randomTransaction(editor.ctx, view.state, random);
        if (!tr) continue;
        view.dispatch(tr);
      }
      // A wrong view stays wrong: looking every other edit finds it.
      if (i % 2 === 1) expect(markup(view.dom), `after edit ${i}`).toBe(drawnAfresh(view.state));
      // Each top-level block's view is the element drawn for it, in order.
      const elements = [...view.dom.children];
      expect(starts().map((pos) => view.nodeDOM(pos)), `block views after edit ${i}`).toEqual(elements.slice(0, view.state.doc.childCount));
    }
  }, 60_000);
});

describe('a block view updated in place', () => {
  it('is told its own position, with the blocks kept before it counted', () => {
    const doc = parseDocument(editor.ctx, Array.from({ length: 30 }, (_, i) => `paragraph ${i}`).join('\n\n'));
    const startOf = (node: unknown) => {
      let found = -1;
      doc.forEach((child, offset) => {
        if (child === node) found = offset;
      });
      return found;
    };
    const marked = new Set<number>();
    const asked: [number, number | undefined][] = [];
    const fresh = new EditorView(document.createElement('div'), {
      state: EditorState.create({ doc }),
      decorations: (state) =>
        DecorationSet.create(
          state.doc,
          [...marked].map((index) => {
            const pos = startOf(state.doc.child(index));
            return Decoration.node(pos, pos + state.doc.child(index).nodeSize, { class: 'marked' });
          }),
        ),
      nodeViews: {
        paragraph: (node, _view, getPos) => {
          const dom = document.createElement('p');
          return {
            dom,
            contentDOM: dom,
            update: (next) => {
              if (next.type !== node.type) return false;
              asked.push([startOf(next), getPos()]);
              return true;
            },
          };
        },
      },
    });
    try {
      // Two blocks apart in the middle change their decorations; the one between does not.
      marked.add(10).add(12);
      fresh.updateState(fresh.state);
      expect(asked.map(([at]) => at)).toEqual([startOf(doc.child(10)), startOf(doc.child(12))]);
      for (const [at, told] of asked) expect(told).toBe(at);
    } finally {
      fresh.destroy();
    }
  });
});
