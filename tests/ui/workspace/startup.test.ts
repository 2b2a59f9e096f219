import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { setDisplayMode } from '../../../ui/presentation/display-modes';
import { CACHE_WRITE_DELAY_MS } from '../../../ui/workspace/cache-writer';
import { activeDocument, createDocument, documentList } from '../../../ui/workspace/document-list';
import { cancelAutosave, isAutosaveArmed } from '../../../ui/workspace/autosave';
import { wysiwygSurroundings } from '../../../ui/workspace/surroundings';
import { createWysiwygEditor } from '../../../ui/wysiwyg/mode';
import type { WysiwygSurface } from '../../../ui/wysiwyg/surface-contract';
import { lookUpPage } from '../../../ui/page';
import { contentChangeSteps, runContentChange } from '../../../ui/workspace/pipeline';
import { sourceView } from '../../../ui/source/view';
import { startFrontEnd, stopPoll } from '../../../ui/workspace/startup';
import { newTab, switchTab } from '../../../ui/workspace/tabs';
import { sourceScroller } from '../../../ui/source/text';
import { cacheRecords, countPipelineRuns, type Fixture, gutterNumbers, loadPage, pressInSource, sourceSelection, sourceValue, surroundSource, testSteps, typeOver } from '../support/page';

let fx: Fixture;

beforeEach(() => {
  fx = loadPage();
  // The tab cache an earlier test wrote would be restored.
  localStorage.clear();
});
afterEach(() => {
  stopPoll();
  vi.useRealTimers();
});

const typeText = typeOver;

/** After the next frame and the task that follows it. */
const drawnFrame = () => new Promise<void>((resolve) => requestAnimationFrame(() => setTimeout(resolve, 0)));

describe('start-up', () => {
  it('gives a first start one untitled document and its statistics instead of "就绪"', () => {
    expect(fx.page.status.textContent).toBe('就绪');
    startFrontEnd(testSteps);
    expect(documentList()).toHaveLength(1);
    expect(fx.page.filename.textContent).toBe('未命名.md');
    expect(fx.page.status.textContent).toBe('行 0 · 0 字 · 0 字符');
    expect(gutterNumbers()).toEqual(['1']);
    expect(fx.page.outlineList.textContent).toBe('暂无标题');
    expect(fx.page.preview.innerHTML).toBe('');
    expect(fx.page.syntaxList.children).toHaveLength(16);
  });

  it('runs the steps of other parts in their fixed order', async () => {
    const calls: string[] = [];
    const note = (name: string) => () => void calls.push(name);
    const steps = {
      attachControls: note('controls'),
      applyStoredTheme: note('theme'),
      applyStoredDisplayMode: note('mode'),
      applyStoredTypography: note('typography'),
      restoreTabCache: () => {
        calls.push(`restore (syntax panel has ${fx.page.syntaxList.children.length})`);
        const doc = createDocument();
        Object.assign(doc, { path: '/a.md', title: 'a.md', content: '# A' });
        return true;
      },
      showRestoreMessage: () => {
        calls.push(`message after "${fx.page.status.textContent}"`);
        fx.page.status.textContent = '已恢复上次内容：a.md';
      },
      armAutosave: note('autosave'),
      takeLaunchRequests: () => {
        calls.push(`launch files after ${documentList().length} document`);
        return Promise.resolve();
      },
      createWysiwygEditor: () => {
        calls.push('wysiwyg');
        return Promise.reject(new Error('not built'));
      },
    };
    const subscribe = vi.spyOn(fx.host, 'subscribeDragDrop');
    startFrontEnd({ ...testSteps, ...steps });
    await drawnFrame();
    expect(calls).toEqual([
      'controls',
      'theme',
      'mode',
      'typography',
      'restore (syntax panel has 16)',
      'message after "行 1 · 1 字 · 3 字符"',
      'autosave',
      'launch files after 1 document',
      'wysiwyg',
    ]);
    expect(subscribe).toHaveBeenCalledTimes(1);
    expect(sourceValue()).toBe('# A');
    expect(fx.page.status.textContent).toBe('已恢复上次内容：a.md');
  });

  // Its code is a chunk of its own: loading it must not hold up the first document on the screen.
  it.each([
    { mode: 'split', builtDuringStartUp: false },
    { mode: 'edit', builtDuringStartUp: false },
    { mode: 'preview', builtDuringStartUp: false },
    { mode: 'wysiwyg', builtDuringStartUp: true },
  ])('builds the rich-text editor in the stored mode $mode during start-up: $builtDuringStartUp', async ({ mode, builtDuringStartUp }) => {
    const build = vi.fn(() => Promise.resolve());
    startFrontEnd({ ...testSteps, applyStoredDisplayMode: () => setDisplayMode(mode), createWysiwygEditor: build });
    expect(build).toHaveBeenCalledTimes(builtDuringStartUp ? 1 : 0);
    await drawnFrame();
    expect(build).toHaveBeenCalledTimes(1);
  });

  it('does not arm autosave for a restored document without a file, nor after a failed restore', () => {
    const armAutosave = vi.fn();
    const showRestoreMessage = vi.fn();
    startFrontEnd({ ...testSteps, armAutosave, showRestoreMessage, restoreTabCache: () => false });
    expect([armAutosave.mock.calls.length, showRestoreMessage.mock.calls.length]).toEqual([0, 0]);
    expect(documentList()).toHaveLength(1);
  });

  it('starts the external-change poll, first tick 2000 ms after start-up', () => {
    vi.useFakeTimers();
    const check = vi.fn();
    startFrontEnd({ ...testSteps, externalChangeCheck: check });
    vi.advanceTimersByTime(1999);
    expect(check).not.toHaveBeenCalled();
    vi.advanceTimersByTime(1);
    expect(check).toHaveBeenCalledTimes(1);
    vi.advanceTimersByTime(4000);
    expect(check).toHaveBeenCalledTimes(3);
  });

  it('stops with a clear message when the page lacks an element', () => {
    fx.page.preview.remove();
    expect(() => lookUpPage(document)).toThrow('page elements missing: #preview');
  });
});

describe('the content-change pipeline', () => {
  it('has its steps in the fixed order', () => {
    expect(contentChangeSteps.map((s) => s.name)).toEqual([
      'markUnsaved',
      'renderPreview',
      'refreshStatistics',
      'refreshOutline',
      'refreshTabMark',
      'writeTabCache',
      'armAutosave',
    ]);
  });

  it('refreshes every view on each input and hands the stored, marked document to the cache soon after', () => {
    vi.useFakeTimers();
    startFrontEnd(testSteps);
    cancelAutosave();
    const cached = () => {
      const value = cacheRecords(fx.host.cacheFile);
      return value === null ? null : (JSON.parse(value) as { tabs: unknown[] }).tabs;
    };
    typeText('# Title\n**b** $x$');
    const { preview, source, status, outlineList, tabs } = fx.page;
    expect(preview.querySelector('h1')?.textContent).toBe('Title');
    expect(preview.querySelector('.katex')).not.toBeNull();
    // The source pane colours and numbers its lines itself.
    expect(source.querySelector('.md-bold')?.textContent).toBe('**b**');
    expect(gutterNumbers()).toEqual(['1', '2']);
    expect(status.textContent).toBe('行 2 · 3 字 · 17 字符 · 未保存');
    expect(outlineList.textContent).toBe('Title');
    expect(tabs.querySelector('.tab-dirty')?.textContent).toBe('●');
    expect([isAutosaveArmed(), cached()]).toEqual([true, null]);
    vi.advanceTimersByTime(CACHE_WRITE_DELAY_MS);
    expect(cached()).toEqual([{ path: null, content: '# Title\n**b** $x$', dirty: true }]);
  });

  it('after typing marks the document at once and brings the other panes up after the frame, once for all its keys', async () => {
    startFrontEnd(testSteps);
    const steps: string[] = [];
    window.velumenPipelineTimings = { record: (step) => steps.push(step) };
    // A key as the engine delivers it, with nothing after it that draws the frame early.
    const key = (text: string) => {
      const view = sourceView();
      const at = view.state.doc.length;
      view.dispatch({ changes: { from: at, insert: text }, selection: { anchor: at + text.length }, userEvent: 'input.type' });
    };
    const { preview, status, tabs } = fx.page;
    const statusBefore = status.textContent;
    key('# A');
    key('b');
    expect([activeDocument().dirty, tabs.querySelector('.tab-dirty')?.textContent, isAutosaveArmed()]).toEqual([true, '●', true]);
    expect([preview.querySelector('h1'), status.textContent]).toEqual([null, statusBefore]);
    await drawnFrame();
    expect([preview.querySelector('h1')?.textContent, status.textContent]).toEqual(['Ab', '行 1 · 1 字 · 4 字符 · 未保存']);
    expect(steps.filter((step) => step === 'renderPreview')).toHaveLength(1);

    // An edit that runs the whole pipeline meanwhile leaves the frame nothing to do.
    key('c');
    runContentChange(true);
    expect(preview.querySelector('h1')?.textContent).toBe('Abc');
    await drawnFrame();
    expect(steps.filter((step) => step === 'renderPreview')).toHaveLength(2);
    delete window.velumenPipelineTimings;
  });

  it('is not run by showing a document', () => {
    startFrontEnd(testSteps);
    const runs = countPipelineRuns();
    typeText('a');
    newTab();
    switchTab(documentList()[0].id);
    expect(runs()).toBe(1);
    expect(documentList().map((d) => d.dirty)).toEqual([true, false]);
  });
});

describe('the source pane handlers', () => {
  beforeEach(() => startFrontEnd(testSteps));

  it('moves the preview with the source pane on scroll', () => {
    const { previewPane } = fx.page;
    const scroller = sourceScroller();
    const size = (el: HTMLElement, scrollHeight: number, clientHeight: number) => {
      Object.defineProperty(el, 'scrollHeight', { configurable: true, value: scrollHeight });
      Object.defineProperty(el, 'clientHeight', { configurable: true, value: clientHeight });
    };
    size(scroller, 1000, 200);
    size(previewPane, 3000, 1000);
    // At the end of the source, the end of the preview (in the middle the two follow block to
    // block, which takes a layout this page has not).
    scroller.scrollTop = 800;
    scroller.dispatchEvent(new Event('scroll'));
    expect(previewPane.scrollTop).toBe(2000);
  });

  it('indents with Tab through the pipeline', () => {
    expect(pressInSource('Tab')).toBe(true);
    expect(sourceValue()).toBe('  ');
    expect(activeDocument().dirty).toBe(true);
  });
});

describe('the sidebar', () => {
  beforeEach(() => startFrontEnd(testSteps));

  it('switches between the outline and the syntax panel', () => {
    const { tabOutline, tabSyntax, outlinePanel, syntaxPanel } = fx.page;
    const state = () => [
      tabOutline.classList.contains('active'),
      tabSyntax.classList.contains('active'),
      outlinePanel.classList.contains('hidden'),
      syntaxPanel.classList.contains('hidden'),
    ];
    tabSyntax.click();
    expect(state()).toEqual([false, true, true, false]);
    tabOutline.click();
    expect(state()).toEqual([true, false, false, true]);
  });

  it('lists every snippet as plain text and inserts it on a click, staying on the panel', () => {
    const { syntaxList, tabSyntax, syntaxPanel } = fx.page;
    tabSyntax.click();
    const items = [...syntaxList.children] as HTMLElement[];
    expect(items[0].innerHTML).toBe('<span class="syntax-name">加粗</span><span class="syntax-sample">**加粗**</span>');
    expect(items[13].querySelector('.syntax-sample')?.textContent).toBe('``` 代码 ```');
    items[15].click();
    expect(sourceValue()).toHaveLength(53);
    expect(sourceSelection()).toEqual([53, 53]);
    expect(syntaxPanel.classList.contains('hidden')).toBe(false);
    expect(activeDocument().dirty).toBe(true);
  });

  it('ignores snippet clicks while the rich-text editor is active', () => {
    surroundSource({ richTextActive: () => true });
    (fx.page.syntaxList.children[0] as HTMLElement).click();
    expect(sourceValue()).toBe('');
  });
});

describe('the rich-text editor hooks', () => {
  it('takes pending edits before storing and loads the shown document', async () => {
    startFrontEnd({ ...testSteps, createWysiwygEditor: () => Promise.resolve() });
    // An editor whose document is whatever was last loaded or typed into it.
    let text = '';
    const loaded: string[] = [];
    const editor: WysiwygSurface = {
      load: (next) => void loaded.push((text = next)),
      loadInSteps: (next) => Promise.resolve(void loaded.push((text = next))),
      revealHeading: () => undefined,
      command: () => false,
      revealPlace: () => undefined,
      placeInText: () => null,
      notePlace: () => undefined,
      completeEditedLoad: () => null,
      revision: () => text,
      markdown: (revision) => (revision === undefined ? text : String(revision)),
      focus: () => undefined,
      setEditable: () => undefined,
    };
    await createWysiwygEditor(wysiwygSurroundings, () => Promise.resolve(editor));
    setDisplayMode('wysiwyg');
    text = 'from the rich editor';
    newTab();
    expect(documentList()[0].content).toBe('from the rich editor');
    expect(loaded).toEqual(['', '']);
    setDisplayMode('split');
  });
});
