// The window's keyboard map with real key presses: they reach the page's own keydown handler
// whatever has the focus.
import { By, Key, type WebElement } from 'selenium-webdriver';
import { beforeAll, describe, expect, it } from 'vitest';
import { run, withApp } from './app';
import { chord, setMarkedSource } from './page';

describe('keyboard map', () => {
  const app = withApp();
  let source: WebElement;

  beforeAll(async () => {
    source = await app.driver.findElement(By.id('source'));
  });

  const js = <T>(script: string, ...args: unknown[]) => app.driver.executeScript<T>(script, ...args);
  const setSource = (marked: string) => setMarkedSource(app.driver, marked);
  const sourceState = () =>
    js<string>(`const v = window.velumenSource.text(); const [a, b] = window.velumenSource.selection();
                return a === b ? v.slice(0, a) + '‸' + v.slice(a) : v.slice(0, a) + '⟦' + v.slice(a, b) + '⟧' + v.slice(b);`);
  const shown = (id: string) => js<boolean>(`return !document.getElementById(arguments[0]).classList.contains('hidden')`, id);

  it.each([
    ['Ctrl+4 on the main row', [Key.CONTROL, '4'], 'x\na‸bc', 'x\n#### ‸abc'],
    ['Meta+2', [Key.META, '2'], 'abc‸', '## ‸abc'],
    ['Ctrl+B', [Key.CONTROL, 'b'], '⟦word⟧', '**⟦word⟧**'],
    ['Ctrl+Shift+X', [Key.CONTROL, Key.SHIFT, 'x'], '⟦gone⟧', '~~⟦gone⟧~~'],
    ['Ctrl+K', [Key.CONTROL, 'k'], '‸', '[⟦文字⟧](https://)'],
  ])('%s edits the source', async (_, keys, before, after) => {
    await setSource(before);
    await chord(app.driver, ...keys);
    expect(await sourceState()).toBe(after);
  });

  it('takes the keypad digits as heading keys', async () => {
    // A real X key press: xdotool switches Num Lock on for the keypad digit by itself.
    await setSource('a‸bc');
    await run('xdotool', ['key', 'ctrl+KP_6'], { ...process.env, DISPLAY: app.display });
    await app.driver.wait(async () => (await sourceState()) !== 'a‸bc', 5000);
    expect(await sourceState()).toBe('###### ‸abc');
  });

  it('puts the heading prefix in front twice when Ctrl+1 is pressed twice', async () => {
    await setSource('abc‸');
    await chord(app.driver, Key.CONTROL, '1');
    await chord(app.driver, Key.CONTROL, '1');
    expect(await sourceState()).toBe('# ‸# abc');
  });

  it('undoes and redoes the source from the find input, leaving the input alone', async () => {
    await setSource('base‸');
    await chord(app.driver, Key.CONTROL, 'b');
    await chord(app.driver, Key.CONTROL, 'f');
    const findInput = await app.driver.findElement(By.id('find-input'));
    await findInput.sendKeys('needle');
    await chord(app.driver, Key.CONTROL, 'z');
    expect(await js('return window.velumenSource.text()')).toBe('base');
    await chord(app.driver, Key.CONTROL, Key.SHIFT, 'z');
    expect(await js('return window.velumenSource.text()')).toBe('base**加粗文本**');
    expect(await findInput.getAttribute('value')).toBe('needle');
    await findInput.sendKeys(Key.ESCAPE);
  });

  it('closes the find bar, then the settings dialog, one per Escape, and never the confirmation dialog', async () => {
    await app.driver.findElement(By.id('btn-settings')).click();
    await chord(app.driver, Key.CONTROL, 'f');
    expect([await shown('findbar'), await shown('settings-modal')]).toEqual([true, true]);
    await app.driver.actions().sendKeys(Key.ESCAPE).perform();
    expect([await shown('findbar'), await shown('settings-modal')]).toEqual([false, true]);
    await app.driver.actions().sendKeys(Key.ESCAPE).perform();
    expect(await shown('settings-modal')).toBe(false);

    await js(`document.getElementById('confirm-modal').classList.remove('hidden')`);
    await app.driver.actions().sendKeys(Key.ESCAPE).perform();
    expect(await shown('confirm-modal')).toBe(true);
    // F11 still works with a dialog open.
    await app.driver.actions().sendKeys(Key.F11).perform();
    expect(await js('return document.body.className')).toBe('zen');
    await app.driver.actions().sendKeys(Key.F11).perform();
    await js(`document.getElementById('confirm-modal').classList.add('hidden')`);
  });

  it('leaves the text alone with editing keys while the source is read-only', async () => {
    await setSource('keep‸');
    await chord(app.driver, Key.CONTROL, 'b');
    await js(`window.velumenSource.setReadOnly(true)`);
    for (const keys of [[Key.CONTROL, 'z'], [Key.CONTROL, 'b'], [Key.CONTROL, '3']]) await chord(app.driver, ...keys);
    expect(await js('return window.velumenSource.text()')).toBe('keep**加粗文本**');
    await js(`window.velumenSource.setReadOnly(false)`);
    await chord(app.driver, Key.CONTROL, 'z');
    expect(await js('return window.velumenSource.text()')).toBe('keep');
  });

  it('acts in the editor in WYSIWYG mode and leaves the source history alone', async () => {
    await setSource('plain‸');
    await chord(app.driver, Key.CONTROL, 'b');
    const before = await js<string>('return window.velumenSource.text()');
    await app.driver.findElement(By.css('#mode-select option[value="wysiwyg"]')).click();
    const editor = await app.driver.wait(async () => (await app.driver.findElements(By.css('#milkdown .ProseMirror')))[0], 10_000);
    await editor.click();
    // Bold and its undo are the editor's own; Ctrl+2 is its heading command: the text follows.
    for (const keys of [[Key.CONTROL, 'b'], [Key.CONTROL, 'z'], [Key.CONTROL, '2']]) await chord(app.driver, ...keys);
    await app.driver.findElement(By.css('#mode-select option[value="split"]')).click();
    expect(await js('return window.velumenSource.text()')).toBe(`## ${before}`);
    // The bold snippet is still the newest undo step.
    await js('document.getElementById("source").focus()');
    await chord(app.driver, Key.CONTROL, 'z');
    expect(await js('return window.velumenSource.text()')).toBe('plain');
  });

  it('opens a new tab with Ctrl+N', async () => {
    const tabs = () => js<number>('return document.querySelectorAll("#tabs .tab").length');
    const before = await tabs();
    await chord(app.driver, Key.CONTROL, 'n');
    expect(await tabs()).toBe(before + 1);
  });

  it('goes to the next and previous tab with Ctrl+Tab and Ctrl+Shift+Tab, and closes one with Ctrl+W, as X key presses', async () => {
    const env = { ...process.env, DISPLAY: app.display };
    const tabs = () =>
      js<string[]>(`return [...document.querySelectorAll('#tabs .tab')].map((t, i) => (t.classList.contains('active') ? '*' : '') + i)`);
    const press = async (keys: string, expected: string[]) => {
      await run('xdotool', ['key', keys], env);
      await app.driver.wait(async () => JSON.stringify(await tabs()) === JSON.stringify(expected), 5000).catch(() => undefined);
      expect([keys, await tabs()]).toEqual([keys, expected]);
    };
    await js('document.getElementById("source").focus()');
    const count = (await tabs()).length;
    await chord(app.driver, Key.CONTROL, 'n');
    const all = (active: number) => Array.from({ length: count + 1 }, (_, i) => (i === active ? '*' : '') + i);
    expect(await tabs()).toEqual(all(count));
    // Round the right end to the first tab, and back; the source pane keeps Tab for itself.
    await press('ctrl+Tab', all(0));
    await press('ctrl+shift+Tab', all(count));
    // The new tab is empty: it closes without a question, and its left neighbour is shown.
    await press('ctrl+w', Array.from({ length: count }, (_, i) => (i === count - 1 ? '*' : '') + i));
  });

  it('leaves plain typing and unmatched Ctrl keys to the source pane', async () => {
    await setSource('‸');
    await source.sendKeys('ab');
    await chord(app.driver, Key.CONTROL, 'a');
    expect(await sourceState()).toBe('⟦ab⟧');
  });

  it('lists the shortcuts in a panel on F1 and from the settings dialog, closed by Escape or its button', async () => {
    const panel = () =>
      js<{ shown: boolean; rows: string[][] }>(`return {
        shown: !document.getElementById('shortcuts-modal').classList.contains('hidden'),
        rows: [...document.querySelectorAll('#shortcuts-list tr')].map((tr) => [...tr.cells].map((td) => td.textContent)),
      }`);
    await app.driver.actions().sendKeys(Key.F1).perform();
    const open = await panel();
    expect(open.shown).toBe(true);
    expect(open.rows).toEqual(expect.arrayContaining([['F1', '快捷键一览'], ['Ctrl+W', '关闭标签页'], ['Ctrl+Shift+Tab', '上一个标签页']]));
    await app.driver.actions().sendKeys(Key.ESCAPE).perform();
    expect((await panel()).shown).toBe(false);
    await app.driver.findElement(By.id('btn-settings')).click();
    await app.driver.findElement(By.id('btn-shortcuts')).click();
    expect([(await panel()).shown, await shown('settings-modal')]).toEqual([true, false]);
    await app.driver.findElement(By.id('shortcuts-close')).click();
    expect((await panel()).shown).toBe(false);
  });
});
