// The rich-text editor: the baseline rule, taking edits back into the source text, loading on
// every shown document, the empty marker, refusing edits, creation and its failure. The logic is
// driven through a scripted editor; the last group runs the real Milkdown editor in jsdom.
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { EditHistory, useHistory } from '../../../ui/source/history';
import { replaceAllMatches } from '../../../ui/source/find-bar';
import { setDisplayMode } from '../../../ui/presentation/display-modes';
import {
  CREATION_FAILED,
  LOAD_FAILED,
  LOAD_IN_STEPS_FROM,
  TOO_DEEP,
  createWysiwygEditor,
  isWysiwygActive,
  loadWysiwyg,
  resetWysiwyg,
  setWysiwygEditable,
  switchWysiwyg,
  takeWysiwygEdits,
} from '../../../ui/wysiwyg/mode';
import type { SurfaceOptions, WysiwygSurface } from '../../../ui/wysiwyg/surface-contract';
import { cancelAutosave, isAutosaveArmed } from '../../../ui/workspace/autosave';
import { wysiwygSurroundings } from '../../../ui/workspace/surroundings';
import { serializerCtx } from '@milkdown/core';
import { buildMilkdownEditor, createMilkdownSurface, parseDocument } from '../../../ui/wysiwyg/surface';
import { parsePiece, type TreePiece } from '../../../ui/markdown/tree';
import { REPORT_DELAY_MS } from '../../../ui/wysiwyg/report';
import { isTabCacheWritePending, writeTabCache } from '../../../ui/workspace/cache-writer';
import {
  activeDocument,
  createDocument,
  documentList,
  findDocument,
  storeSourceText,
} from '../../../ui/workspace/document-list';
import { onWindowKeydown } from '../../../ui/workspace/keymap';
import { startFrontEnd, stopPoll, type StartupSteps } from '../../../ui/workspace/startup';
import { newTab, switchTab } from '../../../ui/workspace/tabs';
import { setSourceText } from '../../../ui/source/text';
import { type Fixture, loadPage, sourceValue, testSteps, typeOver } from '../support/page';

/**
 * An editor that writes Markdown its own way ("*" bullets become "-", "\#" loses its escape),
 * as the real one does, and rejects any text holding "<reject>".
 */
class ScriptedSurface implements WysiwygSurface {
  doc = '';
  editable: boolean;
  focused = 0;
  loads: string[] = [];
  constructor(readonly options: SurfaceOptions) {
    this.editable = options.editable;
  }
  load(text: string): void {
    if (text.includes('<reject>')) throw new Error('cannot parse');
    this.loads.push(text);
    this.counted++;
    this.loading = false;
    this.doc = text.replace(/^\* /gm, '- ').replace(/\\#/g, '#');
  }
  /** Loads so far, as the editor counts them to stop a long load another has overtaken. */
  counted = 0;
  /**
   * Long loads show their first ten characters, and append the rest once the test finishes them
   * (or a take completes them); as the editor does, they take typing meanwhile.
   */
  steps: { text: string; finish(): Promise<void> }[] = [];
  loading = false;
  #complete: (() => string | null) | null = null;
  loadInSteps(text: string): Promise<unknown> {
    const mine = ++this.counted;
    const shown = text.slice(0, 10);
    this.doc = shown;
    this.loading = true;
    return new Promise((resolve, reject) => {
      const end = () => {
        this.#complete = null;
        if (text.includes('<reject>')) reject(new Error('cannot parse'));
        else if (mine !== this.counted) resolve(null);
        else {
          this.loads.push(text);
          this.doc += text.slice(10);
          this.loading = false;
          resolve(text);
          return text;
        }
        return null;
      };
      this.#complete = () => (this.doc === shown ? null : end());
      const finish = () => {
        end();
        // The logic's part runs once the promise's callbacks have.
        return new Promise<void>((settled) => setTimeout(settled, 0));
      };
      this.steps.push({ text, finish });
    });
  }
  completeEditedLoad(): unknown {
    return this.loading ? (this.#complete?.() ?? null) : null;
  }
  revision(): unknown {
    return this.doc;
  }
  markdown(revision?: unknown): string {
    return (revision as string | undefined) ?? this.doc;
  }
  focus(): void {
    this.focused++;
  }
  revealHeading(): void {}

  command(): boolean {
    return false;
  }

  revealPlace(): void {}

  placeInText(): null {
    return null;
  }

  notePlace(): void {}

  setEditable(editable: boolean): void {
    this.editable = editable;
  }
  /** A user's edit; the report comes later, when the test says so. */
  type(text: string): void {
    if (this.editable) this.doc += text;
  }
  report(): void {
    this.options.onChange();
  }
}

let fx: Fixture;
let surface: ScriptedSurface;
let history: EditHistory;

/** Start-up's steps, with the stored display mode `mode` and the other steps given. */
function stepsWith(mode: string | undefined, steps: Partial<StartupSteps>): StartupSteps {
  return { ...testSteps, ...(mode ? { applyStoredDisplayMode: () => setDisplayMode(mode) } : {}), ...steps };
}

/** Start-up as the program runs it, with the scripted editor created at its last step. */
async function start(
  options: { mode?: string; factory?: (o: SurfaceOptions) => Promise<WysiwygSurface>; steps?: Partial<StartupSteps> } = {},
): Promise<void> {
  // Outside the "wysiwyg" mode start-up builds the editor after the first frame.
  const created = new Promise<void>((resolve) =>
    startFrontEnd(
      stepsWith(options.mode, {
        ...options.steps,
        createWysiwygEditor: () => {
          const building = createWysiwygEditor(
            wysiwygSurroundings,
            options.factory ?? ((o) => Promise.resolve((surface = new ScriptedSurface(o)))),
          );
          resolve(building);
          return building;
        },
      }),
    ),
  );
  await created;
}

/** A document's text as typed into the source pane, through the pipeline. */
const typeSource = typeOver;

function tabMark(): string {
  return fx.page.tabs.querySelector('.tab.active .tab-dirty')!.textContent!;
}

const hasEmptyMarker = () => fx.page.milkdown.hasAttribute('data-empty');

beforeEach(() => {
  fx = loadPage();
  resetWysiwyg();
  history = new EditHistory(fx.clock.now);
  useHistory(history);
});
afterEach(() => {
  stopPoll();
  setDisplayMode('split');
  vi.restoreAllMocks();
});

describe('before the editor exists', () => {
  it('answers inactive and lets every call through without touching anything', () => {
    // Creation still under way.
    startFrontEnd({ ...testSteps, createWysiwygEditor: () => new Promise<void>(() => undefined) });
    typeSource('# kept');
    setWysiwygEditable(false);
    switchWysiwyg('wysiwyg');
    loadWysiwyg('other');
    takeWysiwygEdits();
    expect(isWysiwygActive()).toBe(false);
    expect(sourceValue()).toBe('# kept');
    expect(hasEmptyMarker()).toBe(false);
  });

  it('starts a later editor in the last requested editable state', async () => {
    setWysiwygEditable(false);
    setWysiwygEditable(true);
    setWysiwygEditable(false);
    await start();
    expect(surface.editable).toBe(false);
    setWysiwygEditable(true);
    expect(surface.editable).toBe(true);
  });
});

describe('entering and leaving', () => {
  it.each([
    ['a list the editor rewrites', '* one\n* two'],
    ['an escape the editor drops', '\\# not a heading\n'],
    ['an empty document', ''],
  ])('gives back %s to the character when nothing was typed', async (_, text) => {
    await start();
    typeSource(text);
    activeDocument().dirty = false;
    setDisplayMode('wysiwyg');
    expect(isWysiwygActive()).toBe(true);
    expect(surface.loads.at(-1)).toBe(text);
    surface.report(); // a report that finds nothing new
    setDisplayMode('split');
    expect(sourceValue()).toBe(text);
    expect(activeDocument().dirty).toBe(false);
    expect(tabMark()).toBe('');
  });

  it('focuses the editor on entry and catches the panes up on leaving', async () => {
    await start();
    typeSource('# A');
    setDisplayMode('wysiwyg');
    expect(surface.focused).toBe(1);
    surface.type('\n\n# B');
    surface.report();
    // A take leaves the preview and outline alone; they follow when WYSIWYG is left.
    expect(fx.page.preview.querySelectorAll('h1')).toHaveLength(1);
    setDisplayMode('edit');
    expect(isWysiwygActive()).toBe(false);
    expect(fx.page.preview.querySelectorAll('h1')).toHaveLength(2);
    expect(fx.page.outlineList.textContent).toContain('B');
  });

  it('takes a pending edit when leaving, before the report arrives', async () => {
    await start();
    setDisplayMode('wysiwyg');
    surface.type('typed');
    setDisplayMode('preview');
    expect(sourceValue()).toBe('typed');
    expect(activeDocument().dirty).toBe(true);
    // The report arriving afterwards finds WYSIWYG left and changes nothing.
    setSourceText('changed in the source pane');
    surface.report();
    expect(sourceValue()).toBe('changed in the source pane');
  });

  it('enters by itself once created when the stored mode is "wysiwyg"', async () => {
    const restoreTabCache = () => {
      Object.assign(createDocument(), { content: '# restored' });
      return false;
    };
    await start({ mode: 'wysiwyg', steps: { restoreTabCache } });
    expect(isWysiwygActive()).toBe(true);
    expect(surface.loads).toEqual(['# restored']);
    expect(surface.focused).toBe(1);
  });
});

describe('the change report', () => {
  it('writes the editor text into the source, the record, the mark, the statistics and autosave', async () => {
    await start();
    setDisplayMode('wysiwyg');
    cancelAutosave();
    surface.type('two words');
    surface.report();
    expect(sourceValue()).toBe('two words');
    expect(activeDocument()).toMatchObject({ content: 'two words', dirty: true });
    expect(tabMark()).toBe('●');
    expect(fx.page.status.textContent).toBe('行 1 · 2 字 · 9 字符 · 未保存');
    expect(isAutosaveArmed()).toBe(true);
    // The source's own history is not used for edits made in the editor.
    expect(history.undoDepth).toBe(0);
  });

  it('keeps typed text with its document across a tab switch before the report', async () => {
    await start();
    typeSource('first');
    newTab();
    typeSource('second');
    const [first, second] = documentList();
    for (const doc of documentList()) doc.dirty = false;
    setDisplayMode('wysiwyg');
    surface.type(' typed');
    switchTab(first.id);
    expect(findDocument(second.id)).toMatchObject({ content: 'second typed', dirty: true });
    expect(surface.doc).toBe('first');
    // The late report belongs to the document switched away from: nothing reaches this one.
    surface.report();
    expect(sourceValue()).toBe('first');
    expect(findDocument(first.id)!.dirty).toBe(false);
    // Typing now goes to the shown document.
    surface.type('!');
    storeSourceText();
    expect(findDocument(first.id)!.content).toBe('first!');
    expect(findDocument(second.id)!.content).toBe('second typed');
  });

  it.each([
    ['', true],
    [' \n\t ', true],
    ['x', false],
  ])('sets the empty marker for a loaded %j: %s', async (text, empty) => {
    await start();
    typeSource(text);
    setDisplayMode('wysiwyg');
    expect(hasEmptyMarker()).toBe(empty);
  });

  it('drops the empty marker once a report finds text, and sets it when the text is gone', async () => {
    await start();
    setDisplayMode('wysiwyg');
    expect(hasEmptyMarker()).toBe(true);
    surface.type('a');
    surface.report();
    expect(hasEmptyMarker()).toBe(false);
    surface.doc = '\n';
    surface.report();
    expect(hasEmptyMarker()).toBe(true);
  });
});

describe('refusing edits and bad input', () => {
  it('refuses typing while the conflict dialog waits and accepts it again after', async () => {
    await start();
    setDisplayMode('wysiwyg');
    setWysiwygEditable(false);
    surface.type('lost');
    surface.report();
    expect(sourceValue()).toBe('');
    setWysiwygEditable(true);
    surface.type('kept');
    surface.report();
    expect(sourceValue()).toBe('kept');
  });

  it('shows nothing of a text it cannot parse, keeps the source and takes nothing', async () => {
    await start();
    typeSource('ok');
    setDisplayMode('wysiwyg');
    newTab();
    typeSource('<reject> me');
    switchTab(documentList()[0].id);
    switchTab(documentList()[1].id);
    expect(fx.page.status.textContent).toBe(`${LOAD_FAILED}cannot parse`);
    expect(surface.doc).toBe('');
    expect(surface.editable).toBe(false);
    surface.type('typed');
    surface.report();
    setDisplayMode('split');
    expect(sourceValue()).toBe('<reject> me');
    // The next document that loads is editable again.
    setDisplayMode('wysiwyg');
    switchTab(documentList()[0].id);
    expect(surface.editable).toBe(true);
    expect(surface.doc).toBe('ok');
  });

  it('logs a failed creation and leaves every mode working on the untouched source', async () => {
    const log = vi.spyOn(console, 'error').mockImplementation(() => undefined);
    const error = new Error('no editor');
    await start({ factory: () => Promise.reject(error) });
    expect(log).toHaveBeenCalledWith(CREATION_FAILED, error);
    typeSource('* still here');
    setDisplayMode('wysiwyg');
    expect(isWysiwygActive()).toBe(false);
    setDisplayMode('split');
    expect(sourceValue()).toBe('* still here');
    typeSource('* still here, edited');
    expect(fx.page.preview.textContent).toContain('still here, edited');
  });
});

describe('a long text, loaded in steps', () => {
  const long = (mark: string) => `# ${mark}\n\n${'x'.repeat(LOAD_IN_STEPS_FROM)}\n`;
  const loading = () => fx.page.milkdown.hasAttribute('data-loading');

  it('shows the start at once, takes nothing until the whole is in, then holds the text with the focus', async () => {
    await start();
    typeSource(long('A'));
    activeDocument().dirty = false;
    setDisplayMode('wysiwyg');
    expect(isWysiwygActive()).toBe(true);
    expect([surface.doc, loading(), hasEmptyMarker(), surface.focused]).toEqual([long('A').slice(0, 10), true, false, 1]);
    // With nothing edited, a take leaves the load to its steps.
    takeWysiwygEdits();
    surface.report();
    expect([sourceValue(), loading()]).toEqual([long('A'), true]);
    await surface.steps[0].finish();
    expect([surface.doc, surface.editable, loading()]).toEqual([long('A'), true, false]);
    surface.type('kept');
    surface.report();
    expect(sourceValue()).toBe(`${long('A')}kept`);
  });

  it.each([
    ['one with a heading after its first screens', `# A\n\n${'x'.repeat(20_000)}\n\n## B\n\n${'y'.repeat(50_000)}\n`, true],
    ['one with no place to cut its start off', `# A\n\n${'x'.repeat(60_000)}\n`, false],
    ['one whose heading comes past its first third', `# A\n\n${'x'.repeat(20_000)}\n\n## B\n\n${'y'.repeat(30_000)}\n`, false],
    ['a shorter one with a heading after its first screens', `# A\n\n${'x'.repeat(16_000)}\n\n## B\n\n${'y'.repeat(33_000)}\n`, false],
  ])('loads a text of a few dozen kilobytes in steps only where its start can be shown first: %s', async (_, text, inSteps) => {
    await start();
    typeSource(text);
    setDisplayMode('wysiwyg');
    expect([surface.steps.length, surface.loads.includes(text)]).toEqual(inSteps ? [1, false] : [0, true]);
  });

  it('takes an edit made before the whole was in once it is, as a change', async () => {
    await start();
    typeSource(long('E'));
    activeDocument().dirty = false;
    setDisplayMode('wysiwyg');
    surface.type('typed');
    await surface.steps[0].finish();
    surface.report();
    expect(sourceValue()).toBe(`${long('E').slice(0, 10)}typed${long('E').slice(10)}`);
    expect(activeDocument().dirty).toBe(true);
  });

  it.each([
    ['leaving', () => setDisplayMode('split')],
    ['a tab cache write', () => writeTabCache()],
  ])('completes a load edited meanwhile at once for %s, which takes the edit', async (_, take) => {
    await start();
    typeSource(long('F'));
    setDisplayMode('wysiwyg');
    surface.type('typed');
    take();
    expect(loading()).toBe(false);
    expect(sourceValue()).toBe(`${long('F').slice(0, 10)}typed${long('F').slice(10)}`);
    // The load's own end, which comes later, changes nothing.
    await surface.steps[0].finish();
    expect(sourceValue()).toBe(`${long('F').slice(0, 10)}typed${long('F').slice(10)}`);
  });

  it.each([
    ['leaving', () => setDisplayMode('split'), ''],
    ['a switch to a short document', () => switchTab(documentList()[0].id), 'short'],
  ])('drops a load that ends after %s', async (_, after, shown) => {
    await start();
    typeSource('short');
    newTab();
    typeSource(long('B'));
    setDisplayMode('wysiwyg');
    after();
    await surface.steps[0].finish();
    expect(surface.doc).toBe(shown);
    expect(loading()).toBe(false);
    storeSourceText();
    expect(documentList().map((doc) => doc.content)).toEqual(['short', long('B')]);
  });

  it('keeps the editor read-only after the load while the conflict dialog is open', async () => {
    await start();
    typeSource(long('C'));
    setDisplayMode('wysiwyg');
    setWysiwygEditable(false);
    await surface.steps[0].finish();
    expect(surface.editable).toBe(false);
    setWysiwygEditable(true);
    expect(surface.editable).toBe(true);
  });

  it('says why a text it cannot parse is not shown, and keeps the source', async () => {
    await start();
    typeSource(long('<reject>'));
    setDisplayMode('wysiwyg');
    await surface.steps[0].finish();
    expect(fx.page.status.textContent).toBe(`${LOAD_FAILED}cannot parse`);
    expect([surface.doc, surface.editable, loading()]).toEqual(['', false, false]);
    surface.type('typed');
    surface.report();
    setDisplayMode('split');
    expect(sourceValue()).toBe(long('<reject>'));
  });
});

describe('a text nested too deeply', () => {
  it.each([
    ['quotes', `before\n\n${'>'.repeat(101)} deep\n\nafter`],
    ['list levels', `${'- '.repeat(101)}deep`],
  ])('is not given to the editor (%s): the status says why, the source stays whole', async (_name, text) => {
    await start();
    typeSource(text);
    setDisplayMode('wysiwyg');
    expect(fx.page.status.textContent).toBe(`${LOAD_FAILED}${TOO_DEEP}`);
    expect(surface.loads).not.toContain(text);
    expect(surface.editable).toBe(false);
    surface.type('typed');
    surface.report();
    setDisplayMode('split');
    expect(sourceValue()).toBe(text);
  });

  it('is given to the editor at the limit', async () => {
    await start();
    const text = `${'>'.repeat(100)} deep`;
    typeSource(text);
    setDisplayMode('wysiwyg');
    expect(surface.loads.at(-1)).toBe(text);
    expect(surface.editable).toBe(true);
  });
});

describe('other commands while the editor is active', () => {
  const key = (key: string, extra: KeyboardEventInit = {}) => () =>
    onWindowKeydown(new KeyboardEvent('keydown', { key, ctrlKey: true, cancelable: true, ...extra }));
  it.each([
    ['Ctrl+B', key('b')],
    ['Ctrl+Z', key('z')],
    ['Ctrl+Shift+Z', key('Z', { shiftKey: true })],
    ['Ctrl+2', key('2')],
    ['a syntax panel click', () => (fx.page.syntaxList.children[0] as HTMLElement).click()],
    [
      'replace all',
      () => {
        fx.page.findInput.value = 'word';
        fx.page.replaceInput.value = 'other';
        replaceAllMatches();
      },
    ],
    ['a dropped picture', () => fx.host.drop({ type: 'drop', paths: ['/p/a.png'] })],
  ])('%s leaves the source text and its history alone', async (_, act) => {
    await start();
    typeSource('a word');
    const undoDepth = history.undoDepth;
    expect(undoDepth).toBe(1);
    setDisplayMode('wysiwyg');
    act();
    expect(sourceValue()).toBe('a word');
    expect(history.undoDepth).toBe(undoDepth);
    setDisplayMode('split');
    expect(sourceValue()).toBe('a word');
  });
});

describe('the Milkdown editor', () => {
  // The view re-reads the selection 20 ms after it takes the focus: let that run on its own page.
  afterEach(() => new Promise((resolve) => setTimeout(resolve, 60)));

  async function startReal(mode?: string, steps: Partial<StartupSteps> = {}): Promise<void> {
    const created = new Promise<void>((resolve) =>
      startFrontEnd(
        stepsWith(mode, {
          ...steps,
          createWysiwygEditor: () => {
            const building = createWysiwygEditor(wysiwygSurroundings);
            resolve(building);
            return building;
          },
        }),
      ),
    );
    await created;
  }

  const proseMirror = () => fx.page.milkdown.querySelector<HTMLElement>('.ProseMirror')!;

  describe('a long text loaded in steps, its pieces parsed by a stand-in for the parsing thread', () => {
    class PieceThread {
      onmessage: ((event: { data: unknown }) => void) | null = null;
      onerror: unknown = null;
      postMessage(piece: TreePiece): void {
        setTimeout(() => this.onmessage?.({ data: structuredClone(parsePiece(piece)) }), 0);
      }
      terminate(): void {}
    }
    beforeEach(() => {
      vi.stubGlobal('Worker', PieceThread);
    });
    afterEach(() => {
      vi.unstubAllGlobals();
    });

    const text = `${Array.from({ length: 300 }, (_, i) => `## Section ${i}\n\n${'Some words. '.repeat(20).trim()}`).join('\n\n')}\n`;
    const edited = `## Kept ${text.slice('## '.length)}`;
    const until = async (done: () => boolean) => {
      for (let waited = 0; !done() && waited < 10_000; waited += 20) await new Promise((resolve) => setTimeout(resolve, 20));
    };
    /** Types before the first heading's text as a user would, through the page's own text. */
    const typeFirst = (typed: string) => {
      const heading = proseMirror().querySelector('h2')!.firstChild as Text;
      heading.data = typed + heading.data;
    };
    const entered = async () => {
      await startReal();
      typeSource(text);
      // Written now, so no write (which takes the edits) comes during the load.
      writeTabCache();
      activeDocument().dirty = false;
      setDisplayMode('wysiwyg');
      expect(fx.page.milkdown.hasAttribute('data-loading')).toBe(true);
      expect(proseMirror().children.length).toBeLessThan(600);
      typeFirst('Kept ');
      // The editor reads typing from its mutation observer.
      await Promise.resolve();
    };

    it('keeps typing done before the rest is in where it was typed, and takes it once the rest is', async () => {
      await entered();
      await until(() => sourceValue() !== text);
      expect(fx.page.milkdown.hasAttribute('data-loading')).toBe(false);
      expect(proseMirror().children.length).toBe(600);
      expect(sourceValue()).toBe(edited);
      expect(activeDocument().dirty).toBe(true);
    });

    it('brings the rest in at once for leaving before it came, and takes the typing', async () => {
      await entered();
      setDisplayMode('split');
      expect(sourceValue()).toBe(edited);
      expect(fx.page.milkdown.hasAttribute('data-loading')).toBe(false);
    });
  });

  it('returns documents it would rewrite unchanged when nothing was typed', async () => {
    await startReal();
    const texts = [
      '* star bullets\n+ plus bullets',
      '| a | b |\n|---|:-:|\n|1|2|',
      'x\\_y \\# \\* escapes',
      '***\n\nSetext\n======',
      '1) one\n2) two\n\n\n\nthree blank lines, no final newline',
      '$x^2$ and $\\frac{$\n\n$$\n\\sum\n$$',
    ];
    for (const text of texts) {
      typeSource(text);
      activeDocument().dirty = false;
      setDisplayMode('wysiwyg');
      setDisplayMode('split');
      expect(sourceValue()).toBe(text);
      expect(activeDocument().dirty).toBe(false);
    }
  });

  it.each([
    ['bullets as "-"', '* a\n* b', '- a\n- b\n'],
    ['tables without padded columns', '| long header | b |\n|---|---|\n| 1 | 2 |', '| long header | b |\n| - | - |\n| 1 | 2 |\n'],
    ['thematic breaks as "---"', 'a\n\n***\n\nb', 'a\n\n---\n\nb\n'],
  ])('writes %s in blocks it writes anew, and the loaded text as it was', async (_, text, markdown) => {
    const surface = await createMilkdownSurface({ onChange: () => undefined, editable: true });
    surface.load(text);
    expect(surface.markdown()).toBe(text);
    const { editor } = await buildMilkdownEditor({ onChange: () => undefined, editable: () => true });
    expect(editor.action((ctx) => ctx.get(serializerCtx)(parseDocument(ctx, text)))).toBe(markdown);
  });

  it('typesets formulas of both kinds and shows an invalid one as its source in the error style', async () => {
    await startReal();
    typeSource('$x^2$ and $\\frac{$\n\n$$\n\\sum_i i\n$$');
    setDisplayMode('wysiwyg');
    const inline = [...proseMirror().querySelectorAll<HTMLElement>('span[data-type=math_inline]')];
    expect(inline.map((e) => e.dataset.value)).toEqual(['x^2', '\\frac{']);
    expect(inline[0].querySelector('.katex')).not.toBeNull();
    expect(inline[1].querySelector('.katex-error')?.textContent).toBe('\\frac{');
    const block = proseMirror().querySelector<HTMLElement>('div[data-type=math_block]')!;
    expect(block.dataset.value).toBe('\\sum_i i');
    expect(block.querySelector('.katex')).not.toBeNull();
  });

  it('reports an edit taken back after a cache write took it, before its report came', async () => {
    await startReal();
    typeSource('- [ ] open task');
    setDisplayMode('wysiwyg');
    const box = proseMirror().querySelector<HTMLInputElement>('.task-box')!;
    box.click();
    // A tab cache write between the change and its report takes the change.
    writeTabCache();
    expect(sourceValue()).toBe('- [x] open task');
    expect(isTabCacheWritePending()).toBe(false);
    proseMirror().dispatchEvent(new KeyboardEvent('keydown', { key: 'z', ctrlKey: true, bubbles: true }));
    expect(box.checked).toBe(false);
    await new Promise((resolve) => setTimeout(resolve, REPORT_DELAY_MS + 100));
    expect(sourceValue()).toBe('- [ ] open task');
  });

  it('refuses edits through contenteditable while asked to', async () => {
    await startReal();
    setDisplayMode('wysiwyg');
    setWysiwygEditable(false);
    expect(proseMirror().getAttribute('contenteditable')).toBe('false');
    setWysiwygEditable(true);
    expect(proseMirror().getAttribute('contenteditable')).toBe('true');
  });

  it('shows the active document with the focus once created in a stored "wysiwyg" mode', async () => {
    const restoreTabCache = () => {
      Object.assign(createDocument(), { content: '# Restored\n\ntext' });
      return false;
    };
    await startReal('wysiwyg', { restoreTabCache });
    expect(proseMirror().querySelector('h1')?.textContent).toBe('Restored');
    expect(document.activeElement).toBe(proseMirror());
    expect(hasEmptyMarker()).toBe(false);
  });
});
