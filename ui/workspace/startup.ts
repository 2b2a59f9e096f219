// The front end's start-up, in its fixed order, and the source pane's own handlers.
import { subscribeImageDrop } from '../editor/commands';
import { createSourcePane } from '../editor/source-pane';
import { buildSyntaxPanel } from '../editor/syntax-panel';
import { buildPreviewRenderer } from '../render/preview';
import { attachControlRows } from './controls';
import { flushTabCacheOnLeaving } from './cache-writer';
import { activeDocument, createDocument, documentList } from './document-list';
import { later } from './extension-points';
import { lookUpPage } from './page';
import { rebuildTabBar, showDocument } from './tabs';

export const POLL_INTERVAL_MS = 2000;

let pollTimer: ReturnType<typeof setInterval> | undefined;

/** Runs once, after the page has been parsed. Steps up to the first document shown are synchronous. */
export function startFrontEnd(): void {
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

  // 10. After a restore: its message, and autosave for a document with a file.
  if (restored) {
    later.showRestoreMessage?.();
    if (activeDocument().path !== null) later.armAutosave?.();
  }

  // 11. Dropped pictures; the subscription is not awaited.
  subscribeImageDrop();

  // 12. The rich-text editor, last and not awaited; its owner handles its failure.
  later.createWysiwygEditor?.().catch(() => undefined);
}

/** Stops the poll; for tests. */
export function stopPoll(): void {
  clearInterval(pollTimer);
  pollTimer = undefined;
}
