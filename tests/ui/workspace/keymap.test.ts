import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { EditHistory, takeSnapshot, useHistory } from '../../../ui/source/history';
import { onFindInputKeydown, openFindBar } from '../../../ui/source/find-bar';
import { readSource } from '../../../ui/source/text';
import { isZenMode, resetZenMode } from '../../../ui/presentation/display-modes';
import { openSettings } from '../../../ui/presentation/typography';
import { activeDocumentId, createDocument, documentList } from '../../../ui/workspace/document-list';
import { newTab, rebuildTabBar } from '../../../ui/workspace/tabs';
import { switchWysiwyg } from '../../../ui/wysiwyg/mode';
import { createRecordingEditor } from '../support/rich-text';
import {
  decideKey,
  functionKeyRows,
  onWindowKeydown,
  openShortcuts,
  shortcutRows,
  type KeyState,
} from '../../../ui/workspace/keymap';
import { closeShortcuts } from '../../../ui/workspace/shortcuts-panel';
import { countPipelineRuns, loadPage, putSource, setSourceReadOnly, showMarked, sourceValue, typeOver, type Fixture } from '../support/page';

const calm: KeyState = {
  closeQuestionOpen: false,
  findBarOpen: false,
  settingsOpen: false,
  recentOpen: false,
  zen: false,
  sourceLocked: false,
};
const press = (key: string, mods: string = '', code?: string) => ({
  key,
  code,
  ctrlKey: mods.includes('c'),
  metaKey: mods.includes('m'),
  shiftKey: mods.includes('s'),
});

describe('the keyboard map decides', () => {
  // key, modifiers (c: Ctrl, m: Meta, s: Shift), action (undefined: left to the web view)
  it.each([
    ['F11', '', 'toggleZen'],
    ['F11', 'cs', 'toggleZen'],
    ['F1', '', 'showShortcuts'],
    ['F1', 's', 'showShortcuts'],
    ['o', 'c', 'open'],
    ['O', 'cs', 'open'], // Shift is looked at only where the table names it
    ['s', 'c', 'save'],
    ['S', 'cs', 'saveAs'],
    ['s', 'm', 'save'], // Meta counts as Ctrl
    ['f', 'c', 'find'],
    ['h', 'c', 'findAndReplace'],
    ['n', 'c', 'newTab'],
    ['w', 'c', 'closeTab'],
    ['Tab', 'c', 'nextTab'],
    ['Tab', 'cs', 'previousTab'],
    ['Tab', '', undefined],
    ['z', 'c', 'undo'],
    ['Z', 'cs', 'redo'],
    ['y', 'c', 'redo'],
    ['b', 'c', 'bold'],
    ['I', 'c', 'italic'], // Caps Lock: the character is taken in lower case
    ['e', 'c', 'inlineCode'],
    ['k', 'c', 'link'],
    ['X', 'cs', 'strikethrough'],
    ['x', 'c', undefined], // cut stays native
    ['c', 'c', undefined],
    ['v', 'c', undefined],
    ['a', 'c', undefined],
    ['p', 'c', undefined],
    ['1', 'c', 'heading1'],
    ['6', 'm', 'heading6'],
    ['7', 'c', undefined],
    ['$', 'cs', undefined], // Shift+4 on a US layout
    ['b', '', undefined],
    ['s', 's', undefined],
    ['Enter', 'c', undefined],
  ])('%s with %j: %s', (key, mods, action) => {
    const decision = decideKey(press(key, mods), calm);
    expect(decision?.action).toBe(action);
    if (decision) expect(decision.preventDefault).toBe(true);
  });

  it.each([
    ['Tab', 'cs', 'previousTab'],
    ['Tab', 'c', 'nextTab'],
    ['KeyQ', 'cs', undefined],
  ])('an unnamed key on the physical key %s with %j: %s', (code, mods, action) => {
    // Shift+Tab arrives so from the engine under X.
    expect(decideKey(press('Unidentified', mods, code), calm)?.action).toBe(action);
  });

  it.each([
    [{}, undefined],
    [{ recentOpen: true }, 'closeRecent'],
    [{ settingsOpen: true, recentOpen: true }, 'closeSettings'],
    [{ findBarOpen: true, settingsOpen: true, recentOpen: true }, 'closeFindBar'],
    [{ shortcutsOpen: true, findBarOpen: true, settingsOpen: true }, 'closeShortcuts'],
    [{ zen: true }, 'toggleZen'],
    [{ zen: true, recentOpen: true }, 'closeRecent'],
    [{ zen: true, findBarOpen: true }, 'closeFindBar'],
  ])('Escape with %j open: %s, its default kept', (open, action) => {
    const decision = decideKey(press('Escape'), { ...calm, ...open });
    expect(decision?.action).toBe(action);
    if (decision) expect(decision.preventDefault).toBe(false);
  });

  it.each([
    ['Enter', '', 'saveBeforeClose'],
    ['Escape', '', 'keepTabOpen'],
    ['Enter', 'c', undefined],
    ['s', 'c', 'save'],
  ])('while the close question is open (find bar too), %s with %j: %s', (key, mods, action) => {
    const decision = decideKey(press(key, mods), { ...calm, closeQuestionOpen: true, findBarOpen: true, zen: true });
    expect(decision?.action).toBe(action);
  });

  it.each([
    ['z', 'c', null],
    ['2', 'c', null],
    ['X', 'cs', null],
    ['s', 'c', 'save'],
    ['f', 'c', 'find'],
    ['n', 'c', 'newTab'],
    ['F11', '', 'toggleZen'],
  ])('while the source is locked, %s with %j: %s, the default still suppressed', (key, mods, action) => {
    expect(decideKey(press(key, mods), { ...calm, sourceLocked: true })).toEqual({ action, preventDefault: true });
  });
});

describe('the keyboard map on the page', () => {
  let fx: Fixture;

  beforeEach(() => {
    fx = loadPage();
    useHistory(new EditHistory(fx.clock.now));
    createDocument();
    resetZenMode();
    window.addEventListener('keydown', onWindowKeydown);
  });
  afterEach(() => {
    window.removeEventListener('keydown', onWindowKeydown);
  });

  const keydown = (target: EventTarget, key: string, mods = '') => {
    const event = new KeyboardEvent('keydown', {
      key,
      ctrlKey: mods.includes('c'),
      metaKey: mods.includes('m'),
      shiftKey: mods.includes('s'),
      bubbles: true,
      cancelable: true,
    });
    target.dispatchEvent(event);
    return event;
  };
  const hidden = (element: HTMLElement) => element.classList.contains('hidden');

  it('goes to the next and the previous tab round the ends, and closes the active one, asking first when it holds unsaved text', async () => {
    rebuildTabBar();
    newTab();
    newTab();
    const active = () => documentList().findIndex((doc) => doc.id === activeDocumentId());
    expect(active()).toBe(2);
    for (const [mods, expected] of [['c', 0], ['cs', 2], ['cs', 1]] as const) {
      expect(keydown(fx.page.source, 'Tab', mods).defaultPrevented).toBe(true);
      expect([mods, active()]).toEqual([mods, expected]);
    }
    typeOver('unsaved');
    keydown(fx.page.source, 'w', 'c');
    await Promise.resolve();
    expect(fx.page.closeDesc.textContent).toBe('「未命名.md」有未保存的修改，关闭前是否保存？');
    // Escape keeps the tab: the question takes it before the keyboard map's other layers.
    keydown(document.body, 'Escape');
    await Promise.resolve();
    expect(documentList()).toHaveLength(3);
    keydown(fx.page.source, 'Tab', 'c');
    keydown(fx.page.source, 'w', 'c');
    await Promise.resolve();
    expect([documentList().length, active(), hidden(fx.page.closeModal)]).toEqual([2, 1, true]);
  });

  it('puts heading prefixes before the caret line, doubling them on a second press', () => {
    putSource('x\nabc', 3);
    expect(keydown(fx.page.source, '4', 'c').defaultPrevented).toBe(true);
    expect(showMarked(readSource())).toBe('x\n#### ‸abc');
    keydown(fx.page.source, '1', 'c');
    keydown(fx.page.source, '1', 'c');
    expect(sourceValue()).toBe('x\n# # #### abc');
  });

  it('works on the source text from the find input, not on the input', () => {
    putSource('abc', 3);
    takeSnapshot();
    putSource('abcdef', 6);
    fx.page.findInput.value = 'q';
    fx.page.findInput.focus();
    keydown(fx.page.findInput, 'z', 'c');
    expect(sourceValue()).toBe('abc');
    expect(fx.page.findInput.value).toBe('q');
    keydown(fx.page.findInput, 'b', 'c');
    expect(sourceValue()).toBe('abc**加粗文本**');
  });

  it('leaves unmatched Ctrl keys and plain typing to the web view', () => {
    putSource('abc', 0, 3);
    expect(keydown(fx.page.source, 'x', 'c').defaultPrevented).toBe(false);
    expect(keydown(fx.page.source, 'b').defaultPrevented).toBe(false);
    expect(sourceValue()).toBe('abc');
    expect(keydown(fx.page.source, 'X', 'cs').defaultPrevented).toBe(true);
    expect(sourceValue()).toBe('~~abc~~');
  });

  it('opens the find bar with and without the replace controls', () => {
    keydown(document.body, 'h', 'c');
    expect(hidden(fx.page.findbar)).toBe(false);
    expect(hidden(fx.page.replaceInput)).toBe(false);
    keydown(document.body, 'f', 'c');
    expect(hidden(fx.page.replaceInput)).toBe(true);
  });

  it('closes one layer per Escape: find bar, then settings; never the conflict or confirmation dialog', () => {
    fx.page.findInput.addEventListener('keydown', onFindInputKeydown);
    openSettings();
    openFindBar(false);
    fx.page.conflictModal.classList.remove('hidden');
    fx.page.confirmModal.classList.remove('hidden');
    keydown(fx.page.findInput, 'Escape');
    expect([hidden(fx.page.findbar), hidden(fx.page.settingsModal)]).toEqual([true, false]);
    keydown(document.body, 'Escape');
    expect(hidden(fx.page.settingsModal)).toBe(true);
    fx.page.recentModal.classList.remove('hidden');
    keydown(document.body, 'Escape');
    expect(hidden(fx.page.recentModal)).toBe(true);
    keydown(document.body, 'Escape');
    expect([hidden(fx.page.conflictModal), hidden(fx.page.confirmModal)]).toEqual([false, false]);
  });

  it('lists every shortcut of the map in the F1 panel, which Escape and its button close', () => {
    fx.page.findInput.addEventListener('keydown', onFindInputKeydown);
    fx.page.shortcutsClose.addEventListener('click', closeShortcuts);
    openFindBar(false);
    expect(keydown(document.body, 'F1').defaultPrevented).toBe(true);
    const rows = [...fx.page.shortcutsList.querySelectorAll('tr')].map((tr) => [...tr.cells].map((td) => td.textContent));
    expect(rows).toHaveLength(functionKeyRows.length + 1 + shortcutRows.length);
    expect(rows).toEqual(
      expect.arrayContaining([
        ['F1', '快捷键一览'],
        ['F11', '专注模式'],
        ['Ctrl+Shift+S', '另存为'],
        ['Ctrl+S', '保存'],
        ['Ctrl+Shift+Tab', '上一个标签页'],
        ['Ctrl+W', '关闭标签页'],
        ['Ctrl+6', '六级标题'],
      ]),
    );
    // Every label is the map's own Chinese text, none left blank.
    expect(rows.every(([keys, label]) => keys && /[\u4e00-\u9fff]/.test(label ?? ''))).toBe(true);
    // The panel lies on top: Escape closes it before the find bar.
    keydown(document.body, 'Escape');
    expect([hidden(fx.page.shortcutsModal), hidden(fx.page.findbar)]).toEqual([true, false]);
    keydown(document.body, 'F1');
    fx.page.shortcutsClose.click();
    expect(hidden(fx.page.shortcutsModal)).toBe(true);
  });

  it('opens the panel from the settings dialog in its place', () => {
    openSettings();
    openShortcuts();
    expect([hidden(fx.page.shortcutsModal), hidden(fx.page.settingsModal)]).toEqual([false, true]);
  });

  it('toggles zen mode with F11 even while a dialog is open', () => {
    fx.page.confirmModal.classList.remove('hidden');
    expect(keydown(document.body, 'F11').defaultPrevented).toBe(true);
    expect([isZenMode(), document.body.classList.contains('zen')]).toEqual([true, true]);
    keydown(document.body, 'F11', 's');
    expect(document.body.classList.contains('zen')).toBe(false);
  });

  it.each([
    [
      'the rich-text editor is active',
      async () => {
        await createRecordingEditor();
        switchWysiwyg('wysiwyg');
      },
    ],
    ['the conflict dialog waits', () => setSourceReadOnly(true)],
  ])('changes neither text nor history with editing keys while %s', async (_, lock) => {
    putSource('abc', 3);
    takeSnapshot();
    putSource('abcd', 4);
    await lock();
    const runs = countPipelineRuns();
    for (const [key, mods] of [['b', 'c'], ['z', 'c'], ['2', 'c'], ['y', 'c'], ['X', 'cs']]) {
      expect(keydown(fx.page.source, key, mods).defaultPrevented).toBe(true);
    }
    expect(sourceValue()).toBe('abcd');
    expect(runs()).toBe(0);
    // The history is intact: once unlocked, undo still goes back one step.
    setSourceReadOnly(false);
    switchWysiwyg('split');
    keydown(fx.page.source, 'z', 'c');
    expect(sourceValue()).toBe('abc');
  });
});

describe('formatting keys while the rich-text editor edits', () => {
  const editing: KeyState = { ...calm, sourceLocked: true, richTextEditing: true };
  it.each<[string, string, string | null, string | undefined]>([
    ['1', 'c', 'heading1', 'heading1'],
    ['6', 'c', 'heading6', 'heading6'],
    ['k', 'c', 'link', 'link'],
    ['X', 'cs', 'strikethrough', 'strikethrough'],
    // The editor binds these itself; the window leaves them alone.
    ['b', 'c', null, undefined],
    ['z', 'c', null, undefined],
  ])('Ctrl+%s (%s) runs the editor command %s', (key, mods, action, richText) => {
    const decision = decideKey(press(key, mods), editing);
    expect(decision?.action ?? null).toBe(action);
    expect(decision?.richText).toBe(richText);
  });
});
