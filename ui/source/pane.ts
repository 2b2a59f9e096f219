// The source pane's place in the window: the view created in #source-wrap with the program's
// handlers, the editor line height, and the preview following its scroll.
import type { Text } from '@codemirror/state';
import { setSourceSurroundings, surroundings, type SourceSurroundings } from './surroundings';
import { insertAtCaret, outdentSelection, pastePicture } from './commands';
import { beforeUserEdit } from './history';
import { installSourceAutomation } from './automation';
import { mountSourceView, sourceView } from './view';
import { noteSourceTop } from './text';
import { backspaceInPair, enterInList, indentListItems, outdentListItems, typeWithPairs } from './writing-aids';

/** Lines of the source text as the line numbers count them: an empty text still has one. */
export function gutterLineCount(text: string): number {
  let count = 1;
  for (let i = text.indexOf('\n'); i !== -1; i = text.indexOf('\n', i + 1)) count++;
  return count;
}

/** A user's edit: the history's grouping check with the text before it, then the pipeline. */
export function onUserEdit(before: Text): void {
  beforeUserEdit(before);
  surroundings().typed();
}

/**
 * Creates the source pane in #source-wrap, reporting through `around`; start-up does this before
 * it looks up the page.
 */
export function createSourcePane(around: SourceSurroundings, doc: Document = document): void {
  setSourceSurroundings(around);
  const wrap = doc.getElementById('source-wrap');
  if (!wrap) throw new Error('page elements missing: #source-wrap');
  mountSourceView(wrap, {
    userEdit: (update) => onUserEdit(update.startState.doc),
    scroll: onSourceScroll,
    // In list items Tab and Shift+Tab move whole items; elsewhere they keep their plain rules.
    tab: () => {
      if (!indentListItems()) insertAtCaret('  ');
      return true;
    },
    shiftTab: () => {
      if (!outdentListItems()) outdentSelection();
      return true;
    },
    enter: enterInList,
    backspace: backspaceInPair,
    typed: typeWithPairs,
    paste: pastePicture,
  });
  installSourceAutomation();
}

/** The view measures its lines again after a change of font size, family or line height. */
export function refreshSourceMetrics(): void {
  sourceView().requestMeasure();
}

const LEADING_NUMBER = /^\s*([+-]?(?:\d+\.?\d*|\.\d+))/;

/** The line-height factor from the style variable's leading number, 1.6 when unusable. */
export function lineHeightFactor(value: string): number {
  const match = LEADING_NUMBER.exec(value);
  const factor = match ? Number(match[1]) : NaN;
  return Number.isFinite(factor) && factor > 0 ? factor : 1.6;
}

/** Pixels between two logical source lines (wrapping and padding not counted). */
export function editorLineHeight(): number {
  const value = getComputedStyle(document.documentElement).getPropertyValue('--editor-line-height');
  return surroundings().fontSize() * lineHeightFactor(value);
}

export function onSourceScroll(): void {
  noteSourceTop();
  surroundings().scrolled();
}
