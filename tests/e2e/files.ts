// Helpers for the file tests: the native file chooser driven through X, typing into the source
// pane, and the page's visible state.
import { By, type WebDriver } from 'selenium-webdriver';
import { WINDOW_NAME, run, type App } from './app';

const sleep = (ms: number) => new Promise((r) => setTimeout(r, ms));

function xenv(app: App): NodeJS.ProcessEnv {
  return { ...process.env, DISPLAY: app.display };
}

async function visibleWindows(app: App): Promise<string[]> {
  try {
    return (await run('xdotool', ['search', '--onlyvisible', '--name', WINDOW_NAME], xenv(app))).trim().split('\n').filter(Boolean);
  } catch {
    return [];
  }
}

/** The main window: the one visible window of the program before any chooser is open. */
export async function mainWindows(app: App): Promise<string[]> {
  return visibleWindows(app);
}

/** Waits for a chooser (a new top-level window besides the main one) and returns its id. */
export async function waitForChooser(app: App, known: string[]): Promise<string> {
  for (let i = 0; i < 100; i++) {
    const fresh = (await visibleWindows(app)).filter((id) => !known.includes(id));
    if (fresh.length > 0) return fresh[0];
    await sleep(100);
  }
  throw new Error('no file chooser appeared');
}

export async function waitForChooserGone(app: App, id: string): Promise<void> {
  for (let i = 0; i < 100; i++) {
    if (!(await visibleWindows(app)).includes(id)) return;
    await sleep(100);
  }
  throw new Error('the file chooser stayed open');
}

/** Clicks a toolbar button that opens a chooser and returns the chooser's window id. */
export async function openChooser(app: App, buttonId: string): Promise<string> {
  const known = await mainWindows(app);
  await app.driver.executeScript(`document.getElementById(arguments[0]).click()`, buttonId);
  const id = await waitForChooser(app, known);
  await run('xdotool', ['windowfocus', '--sync', id], xenv(app));
  // The chooser takes keys only once it has finished building its views.
  await sleep(500);
  return id;
}

/**
 * Types a full path and confirms it: into the open chooser's location field (Ctrl+L), or over
 * the save chooser's proposed name, which has the focus already.
 */
export async function chooseInChooser(app: App, id: string, path: string, openLocation = true): Promise<void> {
  const env = xenv(app);
  if (openLocation) {
    await run('xdotool', ['key', '--clearmodifiers', 'ctrl+l'], env);
    await sleep(300);
  }
  await run('xdotool', ['key', '--clearmodifiers', 'ctrl+a'], env);
  await run('xdotool', ['type', '--delay', '20', path], env);
  await sleep(300);
  await run('xdotool', ['key', 'Return'], env);
  await waitForChooserGone(app, id);
}

export async function cancelChooser(app: App, id: string): Promise<void> {
  await run('xdotool', ['key', 'Escape'], xenv(app));
  await waitForChooserGone(app, id);
}

/** Opens a file through #btn-open and the native chooser. */
export async function openThroughChooser(app: App, path: string): Promise<void> {
  await chooseInChooser(app, await openChooser(app, 'btn-open'), path);
}

export interface PageState {
  /** Each tab's title, "*" in front of the active one, "●" after an unsaved one. */
  tabs: string[];
  source: string;
  status: string;
  filename: string;
  conflictShown: boolean;
  readOnly: boolean;
}

export function pageState(driver: WebDriver): Promise<PageState> {
  return driver.executeScript<PageState>(`
    const text = (id) => document.getElementById(id).textContent;
    return {
      tabs: [...document.querySelectorAll('#tabs .tab')].map((tab) =>
        (tab.classList.contains('active') ? '*' : '') + tab.querySelector('.tab-title').textContent +
        tab.querySelector('.tab-dirty').textContent),
      source: window.velumenSource.text(),
      status: text('status'),
      filename: text('filename'),
      conflictShown: !document.getElementById('conflict-modal').classList.contains('hidden'),
      readOnly: window.velumenSource.readOnly(),
    };`);
}

/** Waits until the page state passes the test; returns it, or the last state seen on time-out. */
export async function waitForState(
  driver: WebDriver,
  test: (state: PageState) => boolean,
  limitMs = 10_000,
): Promise<PageState> {
  const until = Date.now() + limitMs;
  let state = await pageState(driver);
  while (!test(state) && Date.now() < until) {
    await sleep(50);
    state = await pageState(driver);
  }
  return state;
}

/** Keys typed into the source pane through WebDriver, as the web view receives a user's typing. */
export async function typeInSource(driver: WebDriver, text: string): Promise<void> {
  await driver.findElement(By.id('source')).sendKeys(text);
}

export async function click(driver: WebDriver, id: string): Promise<void> {
  await driver.findElement(By.id(id)).click();
}
