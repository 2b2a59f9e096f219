// The front end's start-up, in its fixed order, and the source pane's own handlers.
import { subscribeImageDrop } from '../source/commands';
import { createSourcePane } from '../source/pane';
import { buildSyntaxPanel } from '../source/syntax-panel';
import { modeClassOf } from '../presentation/display-modes';
import { preloadFormulaFonts } from '../markdown/formula-styles';
import { buildPreviewRenderer } from '../preview/pane';
import { attachControlRows } from './controls';
import { flushTabCacheOnLeaving } from './cache-writer';
import { activeDocument, createDocument, documentList } from './document-list';
import { afterNextFrame } from './first-frame';
import { lookUpPage, page } from '../page';
import { reportPageRecovery } from './page-recovery';
import { showDocument } from './show-document';
import { sourceSurroundings, wysiwygPictures } from './surroundings';
import { setWysiwygPictures } from '../wysiwyg/picture-hooks';
import { rebuildTabBar } from './tabs';

export const POLL_INTERVAL_MS = 2000;

/**
 * The steps that features of their own contribute to start-up, in the order it runs them; the
 * composition root hands in the program's own (startup-steps.ts), a test its stand-ins.
 */
export interface StartupSteps {
  /** Before start-up: a promise when the tab cache needs the host's file read first. */
  loadTabCacheOverflow(): Promise<void> | undefined;
  /** The toolbar's keys: the window's keyboard map. */
  attachControls(): void;
  /** Every tick of the external-change poll. */
  externalChangeCheck(): void;
  applyStoredTheme(): void;
  applyStoredDisplayMode(): void;
  /** Font size, font family and line height, in this order. */
  applyStoredTypography(): void;
  /** Fills the document list from the tab cache; true when it did. */
  restoreTabCache(): boolean;
  /** After a successful restore: its status message. */
  showRestoreMessage(): void;
  /** Restarts the autosave countdown (for a restored document with a file). */
  armAutosave(): void;
  /** Last of the restore: says so when the host's file of the cache could not be used. */
  reportRestoreProblem(): void;
  /** Files named at start and by later starts; not awaited. */
  takeLaunchRequests(): Promise<void>;
  /** The rich-text editor, last and not awaited. */
  createWysiwygEditor(): Promise<void>;
}

let pollTimer: ReturnType<typeof setInterval> | undefined;
let cancelEditorBuild: (() => void) | undefined;
let cancelFontPreload: (() => void) | undefined;

/**
 * Runs once, after the page has been parsed. Steps up to the first document shown are
 * synchronous; when part of the tab cache is in the host's file, they wait for it to be read
 * first, before any handler is attached, so nothing can be typed into a window about to change.
 */
export function startFrontEnd(steps: StartupSteps): Promise<void> | void {
  const reading = steps.loadTabCacheOverflow();
  if (reading) return reading.then(() => startNow(steps));
  startNow(steps);
}

function startNow(steps: StartupSteps): void {
  // 1. The renderer, the source pane with its own handlers, and the page's elements.
  buildPreviewRenderer();
  createSourcePane(sourceSurroundings);
  setWysiwygPictures(wysiwygPictures);
  lookUpPage(document);

  // 2. Controls and the external-change poll (its first tick 2000 ms from now).
  attachControlRows();
  steps.attachControls();
  pollTimer ??= setInterval(() => steps.externalChangeCheck(), POLL_INTERVAL_MS);
  flushTabCacheOnLeaving();

  // 3-5. Appearance: theme, display mode, then font size, family and line height.
  steps.applyStoredTheme();
  steps.applyStoredDisplayMode();
  steps.applyStoredTypography();

  // 6. The syntax panel, built once.
  buildSyntaxPanel();

  // 7-8. The documents of the last run, or one untitled document.
  const restored = steps.restoreTabCache();
  if (documentList().length === 0) createDocument();

  // 9. The active document and the tab strip.
  showDocument(activeDocument());
  rebuildTabBar();

  // 10. After a restore: its message, and autosave for a document with a file; then whether the
  // page's process had died, and whether the cache's file could not be used.
  if (restored) {
    steps.showRestoreMessage();
    if (activeDocument().path !== null) steps.armAutosave();
  }
  reportPageRecovery();
  steps.reportRestoreProblem();

  // Files named on the command line, and those of later starts sent to this window; not awaited.
  steps.takeLaunchRequests().catch(() => undefined);

  // 11. Dropped pictures; the subscription is not awaited.
  subscribeImageDrop();

  // 12. The rich-text editor, last and not awaited; its owner handles its failure. Its code is a
  // chunk of its own that takes a while to load and build: when the stored mode does not show
  // it, that waits until the first document has been drawn.
  const buildEditor = () => void steps.createWysiwygEditor().catch(() => undefined);
  if (page().editor.classList.contains(modeClassOf('wysiwyg') ?? '')) buildEditor();
  else cancelEditorBuild = afterNextFrame(buildEditor);

  // 13. The formulas' style sheet and most used fonts, once the first document has been drawn.
  cancelFontPreload = afterNextFrame(preloadFormulaFonts);
}

/** Stops the poll, and an editor build and a font load still waiting for their frame; for tests. */
export function stopPoll(): void {
  clearInterval(pollTimer);
  pollTimer = undefined;
  cancelEditorBuild?.();
  cancelEditorBuild = undefined;
  cancelFontPreload?.();
  cancelFontPreload = undefined;
}
