// Controls of the window wired to the operations that own them, as a table. Rows are attached
// once at start-up, in order; the toolbar, find bar, dialog rows and the keyboard map join this
// table as their operations land.
import {
  closeFindBar,
  findNext,
  findPrevious,
  onFindInputKeydown,
  onReplaceInputKeydown,
  replaceAllMatches,
  replaceCurrent,
  toggleReplaceControls,
  updateFindCount,
} from '../source/find-bar';
import { showSidebarPanel } from '../source/syntax-panel';
import { exportDocument } from './export';
import { onModeSelectChange, toggleZenMode } from '../presentation/display-modes';
import { onThemeSelectChange } from '../presentation/themes';
import {
  closeSettings,
  fontSizeDown,
  fontSizeUp,
  onFontFamilyChange,
  onLineHeightChange,
  openSettings,
} from '../presentation/typography';
import { keepMine, reloadExternalChanges } from './external-changes';
import { openByPath, openWithDialog, save } from './open-save';
import { page, type Page } from '../page';
import { followPreviewLink } from './preview-links';
import { hideRecentDialog, showRecentDialog } from './recent-list';
import { newTab } from './tabs';
import { openShortcuts } from './keymap';
import { closeShortcuts } from './shortcuts-panel';
import { answerCloseQuestion } from './close-question';
import { onTabStripClick } from './close-tab';

interface ControlRow {
  element: keyof Page;
  event: string;
  run(event: Event): void;
}

export const controlRows: readonly ControlRow[] = [
  { element: 'btnOpen', event: 'click', run: () => void openWithDialog() },
  { element: 'btnSave', event: 'click', run: () => void save(false) },
  { element: 'btnSaveAs', event: 'click', run: () => void save(true) },
  { element: 'btnExportHtml', event: 'click', run: () => void exportDocument('html') },
  { element: 'btnExportPdf', event: 'click', run: () => void exportDocument('pdf') },
  { element: 'btnNewTab', event: 'click', run: () => void newTab() },
  { element: 'tabs', event: 'click', run: onTabStripClick },
  { element: 'tabOutline', event: 'click', run: () => showSidebarPanel('outline') },
  { element: 'tabSyntax', event: 'click', run: () => showSidebarPanel('syntax') },
  { element: 'btnRecent', event: 'click', run: () => void showRecentDialog(openByPath) },
  { element: 'preview', event: 'click', run: followPreviewLink },
  { element: 'recentClose', event: 'click', run: hideRecentDialog },
  { element: 'btnSettings', event: 'click', run: openSettings },
  { element: 'settingsClose', event: 'click', run: closeSettings },
  { element: 'btnShortcuts', event: 'click', run: openShortcuts },
  { element: 'shortcutsClose', event: 'click', run: closeShortcuts },
  { element: 'btnZen', event: 'click', run: toggleZenMode },
  { element: 'btnZenExit', event: 'click', run: toggleZenMode },
  { element: 'conflictKeep', event: 'click', run: () => void keepMine() },
  { element: 'conflictReload', event: 'click', run: () => void reloadExternalChanges() },
  { element: 'closeSave', event: 'click', run: () => answerCloseQuestion('save') },
  { element: 'closeDiscard', event: 'click', run: () => answerCloseQuestion('discard') },
  { element: 'closeCancel', event: 'click', run: () => answerCloseQuestion('cancel') },
  { element: 'findClose', event: 'click', run: closeFindBar },
  { element: 'findNext', event: 'click', run: findNext },
  { element: 'findPrev', event: 'click', run: findPrevious },
  { element: 'replaceOne', event: 'click', run: replaceCurrent },
  { element: 'replaceAll', event: 'click', run: replaceAllMatches },
  { element: 'btnReplaceToggle', event: 'click', run: toggleReplaceControls },
  { element: 'findInput', event: 'input', run: updateFindCount },
  { element: 'findInput', event: 'keydown', run: (e) => onFindInputKeydown(e as KeyboardEvent) },
  { element: 'replaceInput', event: 'keydown', run: (e) => onReplaceInputKeydown(e as KeyboardEvent) },
  // The window's keydown (the keyboard map, workspace/keymap.ts) is attached by attachControls.
  { element: 'themeSelect', event: 'change', run: onThemeSelectChange },
  { element: 'fontDown', event: 'click', run: fontSizeDown },
  { element: 'fontUp', event: 'click', run: fontSizeUp },
  { element: 'modeSelect', event: 'change', run: onModeSelectChange },
  { element: 'fontFamilySelect', event: 'change', run: onFontFamilyChange },
  { element: 'lineHeightSelect', event: 'change', run: onLineHeightChange },
];

export function attachControlRows(rows: readonly ControlRow[] = controlRows): void {
  const elements = page();
  for (const row of rows) elements[row.element].addEventListener(row.event, row.run);
}
