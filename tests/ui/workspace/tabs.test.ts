import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { takeSnapshot, undo } from '../../../ui/source/history';
import { activeDocument, documentList, findDocument } from '../../../ui/workspace/document-list';
import { startFrontEnd, stopPoll } from '../../../ui/workspace/startup';
import { newTab, rebuildTabBar, switchTab } from '../../../ui/workspace/tabs';
import { closeTab } from '../../../ui/workspace/close-tab';
import { isSourceReadOnly, selectSource, setSourceReadOnly } from '../../../ui/source/text';
import { type Fixture, loadPage, sourceSelection, sourceValue, testSteps, typeOver } from '../support/page';

let fx: Fixture;

beforeEach(() => {
  fx = loadPage();
  startFrontEnd(testSteps);
});
afterEach(stopPoll);

/** A user's typing that leaves `text` as the whole source text. */
const typeText = typeOver;

function tabs(): HTMLElement[] {
  return [...fx.page.tabs.children] as HTMLElement[];
}

/** Each tab as its title, with "*" for the active tab and "●" when marked unsaved. */
function strip(): string[] {
  return tabs().map((tab) => {
    const title = tab.querySelector('.tab-title')!.textContent!;
    const mark = tab.querySelector('.tab-dirty')!.textContent!;
    return (tab.classList.contains('active') ? '*' : '') + title + mark;
  });
}

function title(n: number): void {
  const doc = activeDocument();
  doc.path = `/docs/${n}.md`;
  doc.title = `${n}.md`;
  // As opening a file does after giving a record its title.
  rebuildTabBar();
}

/** Opens tabs 1..count with titles n.md and texts "text n", the last one active. */
function openNumbered(count: number): void {
  for (let n = 1; n <= count; n++) {
    if (n > 1) newTab();
    title(n);
    typeText(`text ${n}`);
  }
}

/** Answers the close question: true closes without saving, false keeps the tab. */
async function answer(discard: boolean): Promise<void> {
  await Promise.resolve();
  (discard ? fx.page.closeDiscard : fx.page.closeCancel).click();
}

describe('the tab strip', () => {
  it('starts with one untitled, clean, active tab', () => {
    expect(strip()).toEqual(['*未命名.md']);
    const [tab] = tabs();
    expect(tab.querySelector('.tab-title')!.getAttribute('title')).toBe('未命名.md');
    const close = tab.querySelector('button.tab-close')!;
    expect([close.textContent, close.getAttribute('title')]).toEqual(['×', '关闭']);
    expect(fx.page.filename.textContent).toBe('未命名.md');
  });

  it('marks the active tab unsaved as soon as its text changes', () => {
    typeText('x');
    expect(strip()).toEqual(['*未命名.md●']);
    expect(activeDocument().dirty).toBe(true);
  });

  it('shows the full path as the tooltip of a document with a file', () => {
    title(7);
    newTab();
    const first = tabs()[0].querySelector('.tab-title')!;
    expect([first.textContent, first.getAttribute('title')]).toEqual(['7.md', '/docs/7.md']);
  });
});

describe('the window title', () => {
  it('names the active document, its unsaved mark and the program', () => {
    expect(document.title).toBe('未命名.md - velumen lite');
    typeText('草稿');
    expect(document.title).toBe('未命名.md ● - velumen lite');
    newTab();
    title(2);
    expect(document.title).toBe('2.md - velumen lite');
    switchTab(documentList()[0].id);
    expect(document.title).toBe('未命名.md ● - velumen lite');
  });
});

describe('newTab', () => {
  it('appends an empty untitled tab at the right, active, with no undo history', () => {
    openNumbered(2);
    takeSnapshot();
    expect(newTab()).toBe(true);
    expect(strip()).toEqual(['1.md●', '2.md●', '*未命名.md']);
    expect(sourceValue()).toBe('');
    expect(document.activeElement).toBe(fx.page.source);
    undo();
    expect(sourceValue()).toBe('');
    expect(findDocument(documentList()[1].id)!.content).toBe('text 2');
  });

  it('refuses a sixth document and changes nothing else', () => {
    openNumbered(5);
    const before = strip();
    expect(newTab()).toBe(false);
    expect(fx.page.status.textContent).toBe('最多只能同时开启 5 个文档');
    expect(strip()).toEqual(before);
    expect(documentList()).toHaveLength(5);
    fx.page.btnNewTab.click();
    expect(documentList()).toHaveLength(5);
  });

  it('is what the new-tab button does', () => {
    fx.page.btnNewTab.click();
    expect(strip()).toEqual(['未命名.md', '*未命名.md']);
  });
});

describe('switchTab', () => {
  it('stores the text being left, shows the other document and forgets the history', () => {
    openNumbered(2);
    typeText('text 2, edited');
    tabs()[0].click();
    expect(strip()).toEqual(['*1.md●', '2.md●']);
    expect([sourceValue(), fx.page.filename.textContent]).toEqual(['text 1', '1.md']);
    expect(documentList()[1].content).toBe('text 2, edited');
    undo();
    expect(sourceValue()).toBe('text 1');
  });

  it('shows each document as it was left, after edits in the other, whichever way it comes back', () => {
    openNumbered(2);
    typeText('# Two\n\nsecond 第二');
    tabs()[0].click();
    typeText('# One\n\n## Sub\n\nfirst text ![p](https://example.org/p.png)');
    const shown = () => [
      sourceValue(),
      sourceSelection(),
      fx.page.status.textContent,
      [...fx.page.outlineList.children].map((item) => item.textContent),
      fx.page.preview.textContent!.replace(/\s+/g, ' ').trim(),
    ];
    const one = [
      '# One\n\n## Sub\n\nfirst text ![p](https://example.org/p.png)',
      [57, 57],
      '行 5 · 10 字 · 57 字符 · 未保存',
      ['One', 'Sub'],
      'One Sub first text',
    ];
    const two = ['# Two\n\nsecond 第二', [16, 16], '行 3 · 4 字 · 16 字符 · 未保存', ['Two'], 'Two second 第二'];
    expect(shown()).toEqual(one);
    const picture = fx.page.preview.querySelector('img');
    // The caret comes back at the end of the text, wherever it was left.
    selectSource(2);
    tabs()[1].click();
    expect(shown()).toEqual(two);
    tabs()[0].click();
    expect(shown()).toEqual(one);
    // The picture is the element drawn before, so it does not load again.
    expect(fx.page.preview.querySelector('img')).toBe(picture);
    // A text changed while its tab was in the background (as a reload does) is shown as it now is.
    documentList()[1].content = '# Two\n\nreloaded';
    tabs()[1].click();
    expect(shown()).toEqual(['# Two\n\nreloaded', [15, 15], '行 3 · 2 字 · 15 字符 · 未保存', ['Two'], 'Two reloaded']);
    // The read-only switch belongs to the pane, not to the document shown in it.
    setSourceReadOnly(true);
    tabs()[0].click();
    expect([sourceValue(), isSourceReadOnly()]).toEqual([one[0], true]);
    setSourceReadOnly(false);
    tabs()[1].click();
    expect([sourceValue(), isSourceReadOnly()]).toEqual(['# Two\n\nreloaded', false]);
  });

  it('does nothing when the active tab is clicked: no refresh, no reset', () => {
    openNumbered(2);
    takeSnapshot();
    fx.page.status.textContent = 'kept';
    tabs()[1].click();
    expect(fx.page.status.textContent).toBe('kept');
    typeText('changed');
    undo();
    expect(sourceValue()).toBe('text 2');
  });

  it('only stores the text for an id that is gone', () => {
    typeText('mine');
    switchTab(999);
    expect(activeDocument().content).toBe('mine');
    expect(strip()).toEqual(['*未命名.md●']);
  });
});

describe('closeTab', () => {
  it('activates the left neighbour, or the new first tab', async () => {
    openNumbered(4);
    for (const doc of documentList()) doc.dirty = false;
    switchTab(documentList()[2].id);
    await closeTab(activeDocument().id);
    expect(strip()).toEqual(['1.md', '*2.md', '4.md']);
    expect(sourceValue()).toBe('text 2');
    switchTab(documentList()[0].id);
    await closeTab(activeDocument().id);
    expect(strip()).toEqual(['*2.md', '4.md']);
    expect(fx.page.filename.textContent).toBe('2.md');
  });

  it('keeps the active document when a background tab closes, but empties the history', async () => {
    openNumbered(3);
    for (const doc of documentList()) doc.dirty = false;
    takeSnapshot();
    typeText('text 3 more');
    const closeButton = tabs()[0].querySelector('.tab-close') as HTMLElement;
    closeButton.click();
    await Promise.resolve();
    expect(strip()).toEqual(['2.md', '*3.md●']);
    expect(sourceValue()).toBe('text 3 more');
    undo();
    expect(sourceValue()).toBe('text 3 more');
  });

  it('replaces the only tab with a new, empty, untitled one', async () => {
    const old = activeDocument().id;
    await closeTab(old);
    expect(strip()).toEqual(['*未命名.md']);
    expect(activeDocument().id).not.toBe(old);
    expect(sourceValue()).toBe('');
  });

  it('asks nothing when the unsaved text is only white space', async () => {
    newTab();
    typeText('  \n\t\n ');
    await closeTab(activeDocument().id);
    expect(fx.page.closeModal.classList.contains('hidden')).toBe(true);
    expect(documentList()).toHaveLength(1);
  });

  it('asks before closing unsaved text; "取消" keeps it, "不保存" closes it', async () => {
    openNumbered(2);
    const closing = closeTab(activeDocument().id);
    expect(fx.page.closeModal.classList.contains('hidden')).toBe(false);
    expect(fx.page.closeDesc.textContent).toBe('「2.md」有未保存的修改，关闭前是否保存？');
    expect(document.activeElement).toBe(fx.page.closeSave);
    await answer(false);
    await closing;
    expect(fx.page.closeModal.classList.contains('hidden')).toBe(true);
    expect(strip()).toEqual(['1.md●', '*2.md●']);
    expect(sourceValue()).toBe('text 2');

    const again = closeTab(activeDocument().id);
    await answer(true);
    await again;
    expect(strip()).toEqual(['*1.md●']);
  });

  it('takes the position after the answer, when the list may have changed', async () => {
    openNumbered(3);
    documentList()[0].dirty = false;
    const closing = closeTab(activeDocument().id);
    await closeTab(documentList()[0].id);
    await answer(true);
    await closing;
    expect(strip()).toEqual(['*2.md●']);
  });
});
