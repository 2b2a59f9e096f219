// Small page actions that many end-to-end tests share.
import type { WebDriver } from 'selenium-webdriver';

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

/** Sets the source text as typing would (the input event runs the pipeline), focused, with a selection. */
export function setSource(driver: WebDriver, text: string, start = 0, end = start): Promise<void> {
  return driver.executeScript(
    `const s = document.getElementById('source'); s.value = arguments[0]; s.dispatchEvent(new Event('input'));
     s.focus(); s.setSelectionRange(arguments[1], arguments[2]);`,
    text,
    start,
    end,
  );
}
