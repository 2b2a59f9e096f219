// Formulas edited where they stand in the rich-text editor of the real program: a click opens the
// source beside the typeset formula, Enter writes it, Escape puts it back, and "$$" then Enter
// makes a display formula to type into.
import { By, Key } from 'selenium-webdriver';
import { beforeAll, describe, expect, it } from 'vitest';
import { withApp } from './app';
import { chooseMode, richTextReady, sourceText } from './page';

const REPORT_WAIT_MS = 10_000;

describe('formulas in the rich-text editor', () => {
  const app = withApp();
  const js = <T>(script: string, ...args: unknown[]) => app.driver.executeScript<T>(script, ...args);
  const field = () => js<{ value: string; focused: boolean } | null>(
    `const f = document.querySelector('#milkdown .formula-source'); return f && { value: f.value, focused: document.activeElement === f };`,
  );
  const load = async (text: string) => {
    await chooseMode(app.driver, 'split');
    await js('window.velumenSource.edit(arguments[0])', text);
    await chooseMode(app.driver, 'wysiwyg');
  };

  beforeAll(async () => {
    await richTextReady(app.driver);
  });

  it('opens an inline formula on a click, typesets it as it is typed, and writes it on Enter', async () => {
    const text = '面积 $x^2$ 与\n\n$$\n\\sum_i i\n$$\n\n* 列表';
    await load(text);
    await (await app.driver.findElement(By.css('#milkdown [data-type=math_inline]'))).click();
    expect(await field()).toEqual({ value: 'x^2', focused: true });
    await app.driver.actions().sendKeys('+1').perform();
    expect(await js<string>(`return document.querySelector('#milkdown [data-type=math_inline] .formula-typeset .katex-mathml annotation').textContent`)).toBe('x^2+1');
    await app.driver.actions().sendKeys(Key.ENTER).perform();
    expect(await field()).toBeNull();
    await app.driver.wait(async () => (await sourceText(app.driver)).includes('x^2+1'), REPORT_WAIT_MS);
    // Only the formula changed: the rest keeps its text.
    expect(await sourceText(app.driver)).toBe(text.replace('x^2', 'x^2+1'));
  });

  it('puts a display formula back as it was on Escape', async () => {
    const text = '前文\n\n$$\n\\sum_i i\n$$\n';
    await load(text);
    await (await app.driver.findElement(By.css('#milkdown [data-type=math_block]'))).click();
    expect(await field()).toEqual({ value: '\\sum_i i', focused: true });
    await app.driver.actions().sendKeys(' + 1').sendKeys(Key.ESCAPE).perform();
    expect(await field()).toBeNull();
    expect(await js<string>(`return document.querySelector('#milkdown [data-type=math_block]').dataset.value`)).toBe('\\sum_i i');
    await new Promise((resolve) => setTimeout(resolve, 500));
    expect(await sourceText(app.driver)).toBe(text);
  });

  it('makes a display formula to type into from "$$" and Enter, and takes the typing after it', async () => {
    await load('第一段');
    await (await app.driver.findElement(By.css('#milkdown .ProseMirror p'))).click();
    await app.driver.actions().sendKeys(Key.END, Key.ENTER, '$$', Key.ENTER).perform();
    await app.driver.wait(async () => (await field())?.focused === true, 5_000, 'the new formula opens for typing');
    expect(await js<boolean>(`return document.querySelector('#milkdown [data-type=math_block]').getBoundingClientRect().height > 10`)).toBe(true);
    await app.driver.actions().sendKeys('E=mc^2', Key.ENTER, '后文').perform();
    await app.driver.wait(async () => (await sourceText(app.driver)).includes('后文'), REPORT_WAIT_MS);
    // Added at the end, the blocks end as the text did: without a line break.
    expect(await sourceText(app.driver)).toBe('第一段\n\n$$\nE=mc^2\n$$\n\n后文');
    expect(await js<number>(`return document.querySelectorAll('#milkdown [data-type=math_block] .katex').length`)).toBe(1);
  });
});
