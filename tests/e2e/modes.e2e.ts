// Display modes and zen mode in the real window: which boxes are shown and how wide they are.
import { By, Key } from 'selenium-webdriver';
import { describe, expect, it } from 'vitest';
import { withApp } from './app';

interface Boxes {
  [id: string]: { shown: boolean; left: number; width: number; height: number };
}

describe('display modes and zen', () => {
  const app = withApp();

  const boxes = () =>
    app.driver.executeScript<Boxes>(`
      const out = {};
      for (const id of ['toolbar', 'tabbar', 'findbar', 'editor', 'sidebar', 'source-pane', 'divider',
                        'preview-pane', 'milkdown-pane', 'statusbar', 'btn-zen-exit']) {
        const e = document.getElementById(id);
        const r = e.getBoundingClientRect();
        out[id] = { shown: getComputedStyle(e).display !== 'none', left: r.left, width: r.width, height: r.height };
      }
      return out;`);
  const chooseMode = async (value: string) => {
    await app.driver.findElement(By.css(`#mode-select option[value="${value}"]`)).click();
  };

  it('starts in split mode: sidebar, then source and preview at half of the rest each, less the divider', async () => {
    expect(await app.driver.executeScript('return document.getElementById("mode-select").value')).toBe('split');
    const b = await boxes();
    expect(b.sidebar).toMatchObject({ shown: true, left: 0, width: 220 });
    expect(b.divider).toMatchObject({ shown: true, width: 1 });
    expect(b['milkdown-pane'].shown).toBe(false);
    const half = (1200 - 220 - 1) / 2;
    expect(b['source-pane']).toMatchObject({ shown: true, left: 220 });
    expect(b['source-pane'].width).toBeCloseTo(half, 0);
    expect(b['preview-pane'].width).toBeCloseTo(half, 0);
    expect(b['preview-pane'].left).toBeCloseTo(220 + half + 1, 0);
    // The first tab starts where the panes start.
    const tabLeft = await app.driver.executeScript<number>('return document.querySelector("#tabs .tab").getBoundingClientRect().left');
    expect(tabLeft).toBe(220);
  });

  it.each([
    ['edit', ['source-pane'], ['divider', 'preview-pane', 'milkdown-pane']],
    ['preview', ['preview-pane'], ['source-pane', 'divider', 'milkdown-pane']],
    ['wysiwyg', ['milkdown-pane'], ['source-pane', 'divider', 'preview-pane']],
  ])('%s mode gives the one pane the whole width right of the sidebar', async (mode, shown, hidden) => {
    await chooseMode(mode);
    const b = await boxes();
    expect(b.sidebar).toMatchObject({ shown: true, width: 220 });
    for (const id of hidden) expect(b[id].shown, id).toBe(false);
    for (const id of shown) expect(b[id]).toMatchObject({ shown: true, left: 220, width: 980 });
    expect(await app.driver.executeScript('return localStorage.getItem("scrivlet-mode")')).toBe(mode);
    await chooseMode('split');
  });

  it('hides every bar in zen mode, an open find bar included, and the exit button brings them back', async () => {
    await app.driver.actions().keyDown(Key.CONTROL).sendKeys('f').keyUp(Key.CONTROL).perform();
    await app.driver.findElement(By.id('btn-zen')).click();
    let b = await boxes();
    for (const id of ['toolbar', 'tabbar', 'findbar', 'sidebar', 'statusbar']) expect(b[id].shown, id).toBe(false);
    expect(b.editor).toMatchObject({ width: 1200, height: 800 });
    expect(b['source-pane'].left).toBe(0);
    expect(b['btn-zen-exit'].shown).toBe(true);
    await app.driver.findElement(By.id('btn-zen-exit')).click();
    b = await boxes();
    for (const id of ['toolbar', 'tabbar', 'findbar', 'sidebar', 'statusbar']) expect(b[id].shown, id).toBe(true);
    expect(b['btn-zen-exit'].shown).toBe(false);
  });

  it('toggles zen mode with F11, and Escape in zen mode closes the hidden find bar first', async () => {
    const findbarOpen = () =>
      app.driver.executeScript<boolean>('return !document.getElementById("findbar").classList.contains("hidden")');
    expect(await findbarOpen()).toBe(true);
    await app.driver.actions().sendKeys(Key.F11).perform();
    expect(await app.driver.executeScript('return document.body.className')).toBe('zen');
    await app.driver.actions().sendKeys(Key.ESCAPE).perform();
    expect(await findbarOpen()).toBe(false);
    await app.driver.actions().sendKeys(Key.F11).perform();
    expect(await app.driver.executeScript('return document.body.className')).toBe('');
    expect(await findbarOpen()).toBe(false);
  });

  it('cuts a long file name with an ellipsis before any control gives way, and a long tab title inside its tab', async () => {
    const measure = () =>
      app.driver.executeScript<Record<string, number[]>>(`
        const w = (sel) => document.querySelector(sel).getBoundingClientRect();
        const name = document.getElementById('filename');
        const tab = w('#tabs .tab'), close = w('#tabs .tab-close'), mark = w('#tabs .tab-dirty');
        return {
          toolbar: [w('#toolbar').height],
          controls: [...document.querySelectorAll('#toolbar button, #toolbar select')].map((e) => e.getBoundingClientRect().width),
          name: [name.clientWidth, name.scrollWidth],
          lastRight: [w('#btn-zen').right],
          tab: [tab.width, tab.right, close.right, mark.width],
        };`);
    const before = await measure();
    await app.driver.executeScript(`
      document.getElementById('filename').textContent = '很长的文件名'.repeat(40) + '.md';
      const tab = document.querySelector('#tabs .tab');
      tab.querySelector('.tab-title').textContent = 'a-very-long-title-'.repeat(10) + '.md';
      tab.querySelector('.tab-dirty').textContent = '●';`);
    const after = await measure();
    expect(after.toolbar).toEqual(before.toolbar);
    expect(after.controls).toEqual(before.controls);
    expect(after.name[0]).toBeLessThan(after.name[1]);
    expect(after.lastRight[0]).toBeLessThanOrEqual(1200 - 12);
    const [tabWidth, tabRight, closeRight, markWidth] = after.tab;
    expect(tabWidth).toBeLessThanOrEqual(200);
    expect(closeRight).toBeLessThanOrEqual(tabRight);
    expect(markWidth).toBeGreaterThan(0);
    expect(await app.driver.executeScript(`return getComputedStyle(document.getElementById('filename')).textOverflow`)).toBe('ellipsis');
  });

  it('scrolls the toolbar sideways instead of wrapping when the room is too narrow for its controls', async () => {
    // The window may not shrink below 800 px, where everything fits: narrow the column instead.
    const toolbar = () =>
      app.driver.executeScript<number[]>(`const t = document.getElementById('toolbar');
        return [t.getBoundingClientRect().height, t.scrollWidth, t.clientWidth, document.getElementById('filename').clientWidth];`);
    const [height] = await toolbar();
    await app.driver.executeScript(`document.getElementById('app').style.width = '480px'`);
    const [narrowHeight, scrollWidth, clientWidth, nameWidth] = await toolbar();
    await app.driver.executeScript(`document.getElementById('app').style.width = ''`);
    expect(narrowHeight).toBe(height);
    expect(scrollWidth).toBeGreaterThan(clientWidth);
    expect(nameWidth).toBe(0);
  });

  it('comes back in the stored mode after a restart, with zen mode off', async () => {
    await chooseMode('preview');
    await app.driver.findElement(By.id('btn-zen')).click();
    await app.restart();
    const state = await app.driver.executeScript<string[]>(
      'return [document.getElementById("mode-select").value, document.getElementById("editor").className, document.body.className]',
    );
    expect(state).toEqual(['preview', 'mode-preview', '']);
  });
});
