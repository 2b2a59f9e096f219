// The window's keyboard map, as data. It listens on the window, so it sees every key whatever
// has the focus (the find bar's inputs included) after the focused element has had its turn.
import { applyBlockPrefix, applySyntaxByName } from '../source/commands';
import { closeFindBar, isFindBarOpen, openFindBar } from '../source/find-bar';
import { redo, undo } from '../source/history';
import { exportDocument } from './export';
import { isSourceReadOnly } from '../source/text';
import { isZenMode, toggleZenMode } from '../presentation/display-modes';
import { closeSettings, isSettingsOpen } from '../presentation/typography';
import { isWysiwygActive, runWysiwygCommand } from '../wysiwyg/mode';
import type { RichTextCommand } from '../wysiwyg/command-names';
import { openWithDialog, save } from './open-save';
import { page } from '../page';
import { hideRecentDialog } from './recent-list';
import { activeDocumentId, documentList } from './document-list';
import { newTab, switchTab } from './tabs';
import { closeTab } from './close-tab';
import { answerCloseQuestion, isCloseQuestionOpen } from './close-question';
import { closeShortcuts, isShortcutsOpen, showShortcutPanel } from './shortcuts-panel';

/** Shows the tab `step` places to the right of the active one (left when negative), round the ends. */
function switchTabBy(step: number): void {
  const docs = documentList();
  const at = docs.findIndex((doc) => doc.id === activeDocumentId());
  switchTab(docs[(at + step + docs.length) % docs.length].id);
}

const headingLevels = [1, 2, 3, 4, 5, 6] as const;
type HeadingAction = `heading${(typeof headingLevels)[number]}`;

export type KeyAction =
  | 'showShortcuts'
  | 'toggleZen'
  | 'closeShortcuts'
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
  /**
   * The rich-text editor's command of that name runs while the editor is in use; the others of
   * its formatting keys it binds itself (Ctrl+B, Ctrl+I, Ctrl+E).
   */
  richText?: RichTextCommand;
}

/** Keys that act alone, whatever modifiers are held. */
export const functionKeyRows: readonly { key: string; action: KeyAction }[] = [
  { key: 'F1', action: 'showShortcuts' },
  { key: 'F11', action: 'toggleZen' },
];

/** What each action is called in the shortcut panel. */
export const actionLabels: Readonly<Record<KeyAction, string>> = {
  showShortcuts: '快捷键一览',
  toggleZen: '专注模式',
  closeShortcuts: '关闭快捷键一览',
  closeFindBar: '关闭查找栏',
  closeSettings: '关闭设置',
  closeRecent: '关闭最近文件',
  saveBeforeClose: '保存后关闭标签页',
  keepTabOpen: '不关闭标签页',
  open: '打开',
  save: '保存',
  saveAs: '另存为',
  exportHtml: '导出 HTML',
  exportPdf: '导出 PDF',
  find: '查找',
  findAndReplace: '查找和替换',
  newTab: '新建标签页',
  closeTab: '关闭标签页',
  nextTab: '下一个标签页',
  previousTab: '上一个标签页',
  undo: '撤销',
  redo: '重做',
  bold: '加粗',
  italic: '斜体',
  inlineCode: '行内代码',
  link: '链接',
  strikethrough: '删除线',
  heading1: '一级标题',
  heading2: '二级标题',
  heading3: '三级标题',
  heading4: '四级标题',
  heading5: '五级标题',
  heading6: '六级标题',
};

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
  { key: 'k', action: 'link', editing: true, richText: 'link' },
  { key: 'x', shift: true, action: 'strikethrough', editing: true, richText: 'strikethrough' },
  // The digit's character, so the main row and the keypad both count; with Shift most layouts
  // give another character, which then matches nothing.
  ...headingLevels.map((level) => ({ key: String(level), action: `heading${level}` as const, editing: true, richText: `heading${level}` as const })),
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
  shortcutsOpen?: boolean;
  /** The question before an unsaved tab closes; it takes Enter and Escape first. */
  closeQuestionOpen: boolean;
  findBarOpen: boolean;
  settingsOpen: boolean;
  recentOpen: boolean;
  /** Focus mode: left by Escape once nothing else is open. */
  zen: boolean;
  /** True while the rich-text editor edits the document or the conflict dialog waits. */
  sourceLocked: boolean;
  /** True while the rich-text editor edits the document and takes edits. */
  richTextEditing?: boolean;
}

export interface KeyDecision {
  /** What runs, or null when the key is suppressed and nothing else happens. */
  action: KeyAction | null;
  /** With an action: the rich-text editor's command that stands for it there. */
  richText?: RichTextCommand;
  preventDefault: boolean;
}

/** The map's decision for one key press; null leaves the key entirely to the web view. */
export function decideKey(press: KeyPress, state: KeyState): KeyDecision | null {
  if (state.closeQuestionOpen && !press.ctrlKey && !press.metaKey) {
    if (press.key === 'Enter') return { action: 'saveBeforeClose', preventDefault: true };
    if (press.key === 'Escape') return { action: 'keepTabOpen', preventDefault: true };
  }
  const alone = functionKeyRows.find((row) => row.key === press.key);
  if (alone) return { action: alone.action, preventDefault: true };
  if (press.key === 'Escape') {
    // One layer per press, the shortcut panel on top and focus mode last; the conflict and
    // confirmation dialogs are never answered by Escape.
    const action: KeyAction | null = state.shortcutsOpen
      ? 'closeShortcuts'
      : state.findBarOpen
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
  if (row.richText && state.richTextEditing) return { action: row.action, richText: row.richText, preventDefault: true };
  return { action: row.editing && state.sourceLocked ? null : row.action, preventDefault: true };
}

const headingActions = Object.fromEntries(
  headingLevels.map((level) => [`heading${level}`, () => applyBlockPrefix(`${'#'.repeat(level)} `)]),
) as Record<HeadingAction, () => void>;

const actions: Readonly<Record<KeyAction, () => void>> = {
  showShortcuts: openShortcuts,
  toggleZen: toggleZenMode,
  closeShortcuts,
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
    shortcutsOpen: isShortcutsOpen(),
    closeQuestionOpen: isCloseQuestionOpen(),
    findBarOpen: isFindBarOpen(),
    settingsOpen: isSettingsOpen(),
    recentOpen: !recentModal.classList.contains('hidden'),
    zen: isZenMode(),
    sourceLocked: isWysiwygActive() || isSourceReadOnly(),
    richTextEditing: isWysiwygActive() && !isSourceReadOnly(),
  };
}

function keyName(key: string): string {
  return key === 'tab' ? 'Tab' : key.toUpperCase();
}

/** Every shortcut of the map as the panel lists it: the keys and what they do, in the map's order. */
export function shortcutList(): { keys: string; label: string }[] {
  return [
    ...functionKeyRows.map((row) => ({ keys: row.key, label: actionLabels[row.action] })),
    { keys: 'Esc', label: '关闭快捷键一览、查找栏或对话框，最后退出专注模式' },
    ...shortcutRows.map((row) => ({
      keys: `Ctrl+${row.shift ? 'Shift+' : ''}${keyName(row.key)}`,
      label: actionLabels[row.action],
    })),
  ];
}

/** F1 and the settings dialog's button: the panel, listing the map as it is. */
export function openShortcuts(): void {
  showShortcutPanel(shortcutList());
}

export function onWindowKeydown(event: KeyboardEvent): void {
  const decision = decideKey(event, currentKeyState());
  if (!decision) return;
  if (decision.preventDefault) event.preventDefault();
  if (decision.richText) runWysiwygCommand(decision.richText);
  else if (decision.action) actions[decision.action]();
}

export function attachKeyboardMap(target: Window = window): void {
  target.addEventListener('keydown', onWindowKeydown);
}
