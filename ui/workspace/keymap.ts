// The window's keyboard map, as data. It listens on the window, so it sees every key whatever
// has the focus (the find bar's inputs included) after the focused element has had its turn.
import { applyBlockPrefix, applySyntaxByName } from '../source/commands';
import { closeFindBar, isFindBarOpen, openFindBar } from '../source/find-bar';
import { redo, undo } from '../source/history';
import { exportDocument } from './export';
import { isSourceReadOnly } from '../source/text';
import { isZenMode, toggleZenMode } from '../presentation/display-modes';
import { closeSettings, isSettingsOpen } from '../presentation/typography';
import { isWysiwygActive } from '../wysiwyg/mode';
import { openWithDialog, save } from './open-save';
import { page } from '../page';
import { hideRecentDialog } from './recent-list';
import { activeDocumentId, documentList } from './document-list';
import { newTab, switchTab } from './tabs';
import { closeTab } from './close-tab';
import { answerCloseQuestion, isCloseQuestionOpen } from './close-question';

/** Shows the tab `step` places to the right of the active one (left when negative), round the ends. */
function switchTabBy(step: number): void {
  const docs = documentList();
  const at = docs.findIndex((doc) => doc.id === activeDocumentId());
  switchTab(docs[(at + step + docs.length) % docs.length].id);
}

const headingLevels = [1, 2, 3, 4, 5, 6] as const;
type HeadingAction = `heading${(typeof headingLevels)[number]}`;

export type KeyAction =
  | 'toggleZen'
  | 'closeFindBar'
  | 'closeSettings'
  | 'closeRecent'
  | 'saveBeforeClose'
  | 'keepTabOpen'
  | 'open'
  | 'save'
  | 'saveAs'
  | 'exportHtml'
  | 'exportPdf'
  | 'find'
  | 'findAndReplace'
  | 'newTab'
  | 'closeTab'
  | 'nextTab'
  | 'previousTab'
  | 'undo'
  | 'redo'
  | 'bold'
  | 'italic'
  | 'inlineCode'
  | 'link'
  | 'strikethrough'
  | HeadingAction;

interface ShortcutRow {
  /** The key's character in lower case. */
  key: string;
  /** Present only where Shift decides; elsewhere Shift is not looked at. */
  shift?: boolean;
  action: KeyAction;
  /** Editing rows leave the source text alone while it must not change. */
  editing: boolean;
}

/** Ctrl (or Meta) shortcuts; the first matching row wins. */
export const shortcutRows: readonly ShortcutRow[] = [
  { key: 'o', action: 'open', editing: false },
  { key: 's', shift: true, action: 'saveAs', editing: false },
  { key: 's', action: 'save', editing: false },
  { key: 'f', action: 'find', editing: false },
  { key: 'h', action: 'findAndReplace', editing: false },
  { key: 'n', action: 'newTab', editing: false },
  { key: 'w', action: 'closeTab', editing: false },
  { key: 'tab', shift: true, action: 'previousTab', editing: false },
  { key: 'tab', action: 'nextTab', editing: false },
  // Only with Shift: Ctrl+M and Ctrl+P alone stay the web view's.
  { key: 'm', shift: true, action: 'exportHtml', editing: false },
  { key: 'p', shift: true, action: 'exportPdf', editing: false },
  { key: 'z', shift: true, action: 'redo', editing: true },
  { key: 'z', action: 'undo', editing: true },
  { key: 'y', action: 'redo', editing: true },
  { key: 'b', action: 'bold', editing: true },
  { key: 'i', action: 'italic', editing: true },
  { key: 'e', action: 'inlineCode', editing: true },
  { key: 'k', action: 'link', editing: true },
  { key: 'x', shift: true, action: 'strikethrough', editing: true },
  // The digit's character, so the main row and the keypad both count; with Shift most layouts
  // give another character, which then matches nothing.
  ...headingLevels.map((level) => ({ key: String(level), action: `heading${level}` as const, editing: true })),
];

/** The parts of a key event the map looks at. */
export interface KeyPress {
  key: string;
  /** The physical key, for the one key the engine cannot name. */
  code?: string;
  ctrlKey: boolean;
  metaKey: boolean;
  shiftKey: boolean;
}

export interface KeyState {
  /** The question before an unsaved tab closes; it takes Enter and Escape first. */
  closeQuestionOpen: boolean;
  findBarOpen: boolean;
  settingsOpen: boolean;
  recentOpen: boolean;
  /** Focus mode: left by Escape once nothing else is open. */
  zen: boolean;
  /** True while the rich-text editor edits the document or the conflict dialog waits. */
  sourceLocked: boolean;
}

export interface KeyDecision {
  /** What runs, or null when the key is suppressed and nothing else happens. */
  action: KeyAction | null;
  preventDefault: boolean;
}

/** The map's decision for one key press; null leaves the key entirely to the web view. */
export function decideKey(press: KeyPress, state: KeyState): KeyDecision | null {
  if (press.key === 'F11') return { action: 'toggleZen', preventDefault: true };
  if (state.closeQuestionOpen && !press.ctrlKey && !press.metaKey) {
    if (press.key === 'Enter') return { action: 'saveBeforeClose', preventDefault: true };
    if (press.key === 'Escape') return { action: 'keepTabOpen', preventDefault: true };
  }
  if (press.key === 'Escape') {
    // One layer per press, focus mode last; the conflict and confirmation dialogs are never
    // answered by Escape.
    const action: KeyAction | null = state.findBarOpen
      ? 'closeFindBar'
      : state.settingsOpen
        ? 'closeSettings'
        : state.recentOpen
          ? 'closeRecent'
          : state.zen
            ? 'toggleZen'
            : null;
    return action ? { action, preventDefault: false } : null;
  }
  if (!press.ctrlKey && !press.metaKey) return null;
  // With Shift the Tab key is the X keysym ISO_Left_Tab, which the engine reports as "Unidentified".
  const key = (press.key === 'Unidentified' && press.code === 'Tab' ? 'Tab' : press.key).toLowerCase();
  const row = shortcutRows.find((r) => r.key === key && (r.shift === undefined || r.shift === press.shiftKey));
  if (!row) return null;
  return { action: row.editing && state.sourceLocked ? null : row.action, preventDefault: true };
}

const headingActions = Object.fromEntries(
  headingLevels.map((level) => [`heading${level}`, () => applyBlockPrefix(`${'#'.repeat(level)} `)]),
) as Record<HeadingAction, () => void>;

const actions: Readonly<Record<KeyAction, () => void>> = {
  toggleZen: toggleZenMode,
  closeFindBar,
  closeSettings,
  closeRecent: hideRecentDialog,
  saveBeforeClose: () => answerCloseQuestion('save'),
  keepTabOpen: () => answerCloseQuestion('cancel'),
  open: () => void openWithDialog(),
  save: () => void save(false),
  saveAs: () => void save(true),
  exportHtml: () => void exportDocument('html'),
  exportPdf: () => void exportDocument('pdf'),
  find: () => openFindBar(false),
  findAndReplace: () => openFindBar(true),
  newTab: () => void newTab(),
  closeTab: () => void closeTab(activeDocumentId()),
  nextTab: () => switchTabBy(1),
  previousTab: () => switchTabBy(-1),
  undo,
  redo,
  bold: () => applySyntaxByName('加粗'),
  italic: () => applySyntaxByName('斜体'),
  inlineCode: () => applySyntaxByName('行内代码'),
  link: () => applySyntaxByName('链接'),
  strikethrough: () => applySyntaxByName('删除线'),
  ...headingActions,
};

export function currentKeyState(): KeyState {
  const { recentModal } = page();
  return {
    closeQuestionOpen: isCloseQuestionOpen(),
    findBarOpen: isFindBarOpen(),
    settingsOpen: isSettingsOpen(),
    recentOpen: !recentModal.classList.contains('hidden'),
    zen: isZenMode(),
    sourceLocked: isWysiwygActive() || isSourceReadOnly(),
  };
}

export function onWindowKeydown(event: KeyboardEvent): void {
  const decision = decideKey(event, currentKeyState());
  if (!decision) return;
  if (decision.preventDefault) event.preventDefault();
  if (decision.action) actions[decision.action]();
}

export function attachKeyboardMap(target: Window = window): void {
  target.addEventListener('keydown', onWindowKeydown);
}
