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
import { later } from './extension-points';
import { afterNextFrame } from './first-frame';
import { lookUpPage, page } from '../page';
import { reportPageRecovery } from './page-recovery';
import { rebuildTabBar, showDocument } from './tabs';

export const POLL_INTERVAL_MS = 2000;

let pollTimer: ReturnType<typeof setInterval> | undefined;
let cancelEditorBuild: (() => void) | undefined;
let cancelFontPreload: (() => void) | undefined;

/**
 * Runs once, after the page has been parsed. Steps up to the first document shown are
 * synchronous; when part of the tab cache is in the host's file, they wait for it to be read
 * first, before any handler is attached, so nothing can be typed into a window about to change.
 */
export function startFrontEnd(): Promise<void> | void {
  const reading = later.loadTabCacheOverflow?.();
  if (reading) return reading.then(startNow);
  startNow();
}

function startNow(): void {
  // 1. The renderer, the source pane with its own handlers, and the page's elements.
  buildPreviewRenderer();
  createSourcePane();
  lookUpPage(document);

  // 2. Controls and the external-change poll (its first tick 2000 ms from now).
  attachControlRows();
  later.attachControls?.();
  pollTimer ??= setInterval(() => later.externalChangeCheck?.(), POLL_INTERVAL_MS);
  flushTabCacheOnLeaving();

  // 3-5. Appearance: theme, display mode, then font size, family and line height.
  later.applyStoredTheme?.();
  later.applyStoredDisplayMode?.();
  later.applyStoredTypography?.();

  // 6. The syntax panel, built once.
  buildSyntaxPanel();

  // 7-8. The documents of the last run, or one untitled document.
  const restored = later.restoreTabCache?.() ?? false;
  if (documentList().length === 0) createDocument();

  // 9. The active document and the tab strip.
  showDocument(activeDocument());
  rebuildTabBar();

  // 10. After a restore: its message, and autosave for a document with a file; then whether the
  // page's process had died, and whether the cache's file could not be used.
  if (restored) {
    later.showRestoreMessage?.();
    if (activeDocument().path !== null) later.armAutosave?.();
  }
  reportPageRecovery();
  later.reportRestoreProblem?.();

  // Files named on the command line, and those of later starts sent to this window; not awaited.
  later.takeLaunchRequests?.().catch(() => undefined);

  // 11. Dropped pictures; the subscription is not awaited.
  subscribeImageDrop();

  // 12. The rich-text editor, last and not awaited; its owner handles its failure. Its code is a
  // chunk of its own that takes a while to load and build: when the stored mode does not show
  // it, that waits until the first document has been drawn.
  const buildEditor = () => void later.createWysiwygEditor?.().catch(() => undefined);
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
