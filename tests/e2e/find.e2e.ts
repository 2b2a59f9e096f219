// The find bar in the real window: its keys, counting, stepping, replacing and undo.
import { By, Key, type WebElement } from 'selenium-webdriver';
import { beforeAll, beforeEach, describe, expect, it } from 'vitest';
import { withApp } from './app';
import { chord, setSource as setSourceText } from './page';

describe('find and replace', () => {
  const app = withApp();
  let findInput: WebElement;

  beforeAll(async () => {
    findInput = await app.driver.findElement(By.id('find-input'));
  });

  const js = <T>(script: string, ...args: unknown[]) => app.driver.executeScript<T>(script, ...args);
  const setSource = (text: string, caret = 0) => setSourceText(app.driver, text, caret);
  const bar = () =>
    js<Record<string, unknown>>(`
      const shown = (id) => !document.getElementById(id).classList.contains('hidden');
      return {
        open: shown('findbar'),
        replace: ['replace-input', 'replace-one', 'replace-all'].map(shown),
        focus: document.activeElement.id,
        count: document.getElementById('find-count').textContent,
        selection: window.velumenSource.selection(),
        text: window.velumenSource.text(),
      };`);

  beforeEach(async () => {
    await js(`document.getElementById('findbar').classList.add('hidden');
              document.getElementById('find-input').value = ''; document.getElementById('replace-input').value = '';`);
  });

  it('opens with Ctrl+F and Ctrl+H, closes with Escape back into the source', async () => {
    await setSource('alpha beta alpha');
    await chord(app.driver, Key.CONTROL, 'h');
    expect(await bar()).toMatchObject({ open: true, replace: [true, true, true], focus: 'find-input' });
    await chord(app.driver, Key.CONTROL, 'f');
    expect(await bar()).toMatchObject({ open: true, replace: [false, false, false], focus: 'find-input' });
    await findInput.sendKeys('alpha');
    expect((await bar()).count).toBe('2 处');
    await findInput.sendKeys(Key.ESCAPE);
    expect(await bar()).toMatchObject({ open: false, focus: 'source', count: '2 处' });
    // Opening again selects the last needle, ready to be typed over.
    await chord(app.driver, Key.CONTROL, 'f');
    await findInput.sendKeys('beta');
    expect(await bar()).toMatchObject({ count: '1 处' });
  });

  it('steps with Enter and Shift+Enter, wrapping around, case-sensitively', async () => {
    await setSource('Cat cat cat CAT');
    await chord(app.driver, Key.CONTROL, 'f');
    await findInput.sendKeys('cat', Key.ENTER);
    // The occurrence is selected in the source pane; the find box keeps the keyboard.
    expect(await bar()).toMatchObject({ selection: [4, 7], focus: 'find-input', count: '1/2' });
    await app.driver.findElement(By.id('find-next')).click();
    expect((await bar()).selection).toEqual([8, 11]);
    await app.driver.findElement(By.id('find-next')).click();
    expect((await bar()).selection).toEqual([4, 7]);
    await findInput.sendKeys(Key.SHIFT, Key.ENTER, Key.SHIFT);
    expect((await bar()).selection).toEqual([8, 11]);
  });

  it('marks every occurrence while the bar is open and counts the selected one\'s place', async () => {
    const lines = Array.from({ length: 7 }, (_, i) => `第 ${i} 行：猫和猫`);
    await setSource(lines.join('\n'));
    const marks = () =>
      js<string[]>(`return [...document.querySelectorAll('#source .find-match')].map((e) =>
        (e.classList.contains('find-match-current') ? '*' : '') + e.textContent)`);
    await chord(app.driver, Key.CONTROL, 'f');
    await findInput.sendKeys('猫');
    expect((await bar()).count).toBe('14 处');
    expect(await marks()).toEqual(Array(14).fill('猫'));
    await findInput.sendKeys(Key.ENTER, Key.ENTER, Key.ENTER);
    expect((await bar()).count).toBe('3/14');
    expect((await marks()).indexOf('*猫')).toBe(2);
    await findInput.sendKeys(Key.SHIFT, Key.ENTER, Key.SHIFT);
    expect((await bar()).count).toBe('2/14');
    await findInput.sendKeys(Key.ESCAPE);
    expect(await marks()).toEqual([]);
  });

  it('marks only the lines in view of a megabyte', async () => {
    const line = '春眠不觉晓，处处闻啼鸟。The quick brown fox jumps over the lazy dog.';
    const text = Array.from({ length: Math.ceil(1_000_000 / line.length) }, () => line).join('\n');
    await setSource(text);
    await chord(app.driver, Key.CONTROL, 'f');
    await findInput.sendKeys('fox');
    const lineCount = text.split('\n').length;
    expect((await bar()).count).toBe(`${lineCount} 处`);
    const drawn = await js<number>(`return document.querySelectorAll('#source .find-match').length`);
    expect(drawn).toBeGreaterThan(10);
    expect(drawn).toBeLessThan(lineCount / 10);
    await findInput.sendKeys(Key.ESCAPE);
  });

  it('replaces all in one step that a single Ctrl+Z takes back', async () => {
    const text = 'one two one\nthree one';
    await setSource(text);
    await chord(app.driver, Key.CONTROL, 'h');
    await findInput.sendKeys('one');
    await app.driver.findElement(By.id('replace-input')).sendKeys('1');
    await app.driver.findElement(By.id('replace-all')).click();
    expect(await bar()).toMatchObject({ text: '1 two 1\nthree 1', count: '0 处', selection: [15, 15] });
    expect(await js('return document.getElementById("preview").textContent')).toContain('1 two 1');
    await chord(app.driver, Key.CONTROL, 'z');
    expect((await bar()).text).toBe(text);
  });

  it('replaces the current occurrence with Enter in the replacement, then selects the next', async () => {
    await setSource('a-a-a');
    await chord(app.driver, Key.CONTROL, 'h');
    await findInput.sendKeys('a');
    const replacement = await app.driver.findElement(By.id('replace-input'));
    await replacement.sendKeys('bb', Key.ENTER);
    expect(await bar()).toMatchObject({ text: 'a-a-a', selection: [0, 1] });
    await replacement.sendKeys(Key.ENTER);
    expect(await bar()).toMatchObject({ text: 'bb-a-a', selection: [3, 4] });
  });

  it('brings a far occurrence to about the middle of the pane, and leaves a visible one alone', async () => {
    const lines = Array.from({ length: 300 }, (_, i) => (i === 250 ? 'needle here' : `line ${i}`));
    await setSource(lines.join('\n'));
    await chord(app.driver, Key.CONTROL, 'f');
    await findInput.sendKeys('needle', Key.ENTER);
    // Where the found line sits from the middle of the pane, once it is drawn.
    const fromMiddle = (text: string) =>
      js<number | null>(`
        const box = document.querySelector('#source-wrap .cm-scroller').getBoundingClientRect();
        const line = [...document.querySelectorAll('#source .cm-line')].find((e) => e.textContent === arguments[0]);
        if (!line) return null;
        const at = line.getBoundingClientRect();
        return (at.top + at.bottom) / 2 - (box.top + box.bottom) / 2;`, text);
    const half = await js<number>(`return document.querySelector('#source-wrap .cm-scroller').clientHeight / 2`);
    await app.driver.wait(async () => Math.abs((await fromMiddle('needle here')) ?? Infinity) < half / 4, 5000);
    // A visible occurrence does not scroll: the needle's line stays where it is.
    const before = await fromMiddle('needle here');
    await js(`window.velumenSource.select(0)`);
    await findInput.sendKeys(Key.ENTER);
    await new Promise((r) => setTimeout(r, 300));
    expect(await fromMiddle('needle here')).toBe(before);
  });
});
