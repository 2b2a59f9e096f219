// Small page actions that many end-to-end tests share.
import type { WebDriver } from 'selenium-webdriver';

/** The source pane's text. */
export function sourceText(driver: WebDriver): Promise<string> {
  return driver.executeScript<string>('return window.velumenSource.text()');
}

export function js<T>(driver: WebDriver, script: string, ...args: unknown[]): Promise<T> {
  return driver.executeScript<T>(script, ...args);
}

/** Presses the keys together, then lets them go in reverse order. */
export function chord(driver: WebDriver, ...keys: string[]): Promise<void> {
  const actions = driver.actions();
  for (const key of keys) actions.keyDown(key);
  for (const key of [...keys].reverse()) actions.keyUp(key);
  return actions.perform();
}

/** Sets the source text as typing would (the pipeline runs), focused, with a selection. */
export function setSource(driver: WebDriver, text: string, start = 0, end = start): Promise<void> {
  return driver.executeScript(
    `window.velumenSource.edit(arguments[0]); document.getElementById('source').focus();
     window.velumenSource.select(arguments[1], arguments[2]);`,
    text,
    start,
    end,
  );
}

/** Sets the text as a user's earlier typing left it, "‸" marking the caret or "⟦ ⟧" a selection. */
export function setMarkedSource(driver: WebDriver, marked: string): Promise<void> {
  const open = marked.includes('⟦') ? marked.indexOf('⟦') : marked.indexOf('‸');
  const close = marked.includes('⟧') ? marked.indexOf('⟧') - 1 : open;
  return setSource(driver, marked.replace(/[‸⟦⟧]/g, ''), open, close);
}

/** Chooses a display mode in the select, as the user's choice does. */
export function chooseMode(driver: WebDriver, mode: string): Promise<void> {
  return driver.executeScript(
    `const select = document.getElementById('mode-select'); select.value = arguments[0]; select.dispatchEvent(new Event('change'));`,
    mode,
  );
}

/** Lets `count` frames be drawn. */
export function frames(driver: WebDriver, count = 3): Promise<unknown> {
  return driver.executeAsyncScript(
    `const [count, done] = arguments; let left = count; const next = () => (left-- > 0 ? requestAnimationFrame(next) : done()); next();`,
    count,
  );
}

/** Waits until the rich-text editor is built, and until a long text is wholly in it. */
export async function richTextReady(driver: WebDriver, timeoutMs = 30_000): Promise<void> {
  await driver.wait(
    () => driver.executeScript<boolean>(`const root = document.getElementById('milkdown'); return !!root.querySelector('.ProseMirror') && !root.hasAttribute('data-loading');`),
    timeoutMs,
  );
}
