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
