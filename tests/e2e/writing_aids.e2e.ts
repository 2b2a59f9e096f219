// Lists that continue and pairs that close, typed into the real source pane under the Chinese
// locale: each case is the text before ("‸" the caret, "⟦ ⟧" a selection), the keys, the text
// after, and what one Ctrl+Z gives back where the first key made its own undo step.
import { By, Key, type WebElement } from 'selenium-webdriver';
import { beforeAll, describe, expect, it } from 'vitest';
import { run, withApp } from './app';
import { mainWindows } from './files';
import { chord, setMarkedSource } from './page';

/** A key press sent as an X event (xdotool), for keys WebDriver does not send as a user's keyboard does. */
interface XKey {
  x: string;
}
type Press = string | XKey;

const cases: [string, string, Press[], string, string?][] = [
  ['Enter continues a bullet item', '- 第一项‸', [Key.ENTER, '第二项'], '- 第一项\n- 第二项‸', '- 第一项'],
  ['Enter continues a numbered item and renumbers the rest', '1. 甲‸\n2. 乙', [Key.ENTER], '1. 甲\n2. ‸\n3. 乙', '1. 甲\n2. 乙'],
  ['Enter gives a task item an unticked box', '- [x] 完成‸', [Key.ENTER], '- [x] 完成\n- [ ] ‸'],
  ['Enter continues a quote', '> 引用‸', [Key.ENTER, '续'], '> 引用\n> 续‸'],
  ['Enter on an empty item ends the list', '- a‸', [Key.ENTER, Key.ENTER, '正文'], '- a\n正文‸'],
  ['Tab moves a list item under the one above', '- a\n- b‸', [Key.TAB], '- a\n  - b‸', '- a\n- b'],
  ['Shift+Tab moves it back', '- a\n  - b‸', [{ x: 'shift+Tab' }], '- a\n- b‸', '- a\n  - b'],
  ['Tab on a plain line inserts two spaces', 'a‸', [Key.TAB], 'a  ‸'],
  ['brackets close and step over', '‸', ['f(x)'], 'f(x)‸'],
  ['full-width pairs close and step over', '他说‸', ['“你好”（注）'], '他说“你好”（注）‸'],
  ['a selection is wrapped', '⟦重点⟧', ['*'], '*⟦重点⟧*', '重点'],
  ['bold typed as four stars', '‸', ['**粗体**'], '**粗体**‸'],
  ['a star bullet loses its twin at the space', '‸', ['* 项'], '* 项‸'],
  ['a fence of three backticks', '‸', ['```'], '```‸'],
  ['Backspace takes an empty pair', '书‸', ['《', Key.BACK_SPACE], '书‸'],
  ['a star inside inline code stays single', '`a ‸ b`', ['*'], '`a *‸ b`'],
];

describe('writing aids in the source pane', () => {
  const app = withApp({ LANG: 'zh_CN.UTF-8', GTK_IM_MODULE: 'gtk-im-context-simple' });
  let source: WebElement;

  beforeAll(async () => {
    source = await app.driver.findElement(By.id('source'));
  });

  const js = <T>(script: string, ...args: unknown[]) => app.driver.executeScript<T>(script, ...args);
  const setSource = (marked: string) => setMarkedSource(app.driver, marked);
  const sourceState = () =>
    js<string>(`const v = window.velumenSource.text(); const [a, b] = window.velumenSource.selection();
                return a === b ? v.slice(0, a) + '‸' + v.slice(a) : v.slice(0, a) + '⟦' + v.slice(a, b) + '⟧' + v.slice(b);`);

  it.each(cases)('%s', async (_, before, presses, after, undone) => {
    // A fresh undo step for the first key: the set-up text is older than the grouping window.
    await setSource(before);
    await new Promise((r) => setTimeout(r, 750));
    for (const press of presses) {
      if (typeof press === 'string') await source.sendKeys(press);
      else {
        // An X key goes to the window that has the X focus, which WebDriver's focus does not set.
        const env = { ...process.env, DISPLAY: app.display };
        await run('xdotool', ['windowfocus', '--sync', (await mainWindows(app))[0]], env);
        await run('xdotool', ['key', press.x], env);
      }
    }
    await app.driver.wait(async () => (await sourceState()) === after, 3000).catch(() => undefined);
    expect(await sourceState()).toBe(after);
    if (undone !== undefined) {
      await chord(app.driver, Key.CONTROL, 'z');
      expect(await js('return window.velumenSource.text()')).toBe(undone);
    }
  });
});
