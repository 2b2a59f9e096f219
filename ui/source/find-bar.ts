// The find bar over the source text: the thin layer between the pure search and the page. The
// current occurrence is simply the source pane's selection; the bar keeps no index of its own.
import { surroundings } from './surroundings';
import { page } from '../page';
import { findCountText, nextOccurrence, previousOccurrence, replaceEvery, type Range } from './find';
import { takeSnapshot } from './history';
import { markNeedle } from './find-marks';
import { sourceView } from './view';
import {
  fireSourceInput,
  focusSource,
  isSourceReadOnly,
  readSource,
  replaceRange,
  scrollSourceTo,
  selectSource,
  setSourceText,
  sourceText,
} from './text';

function replaceControls(): HTMLElement[] {
  const { replaceInput, replaceOne, replaceAll } = page();
  return [replaceInput, replaceOne, replaceAll];
}

function setReplaceShown(shown: boolean): void {
  for (const element of replaceControls()) element.classList.toggle('hidden', !shown);
}

export function openFindBar(withReplace: boolean): void {
  const { findbar, findInput } = page();
  findbar.classList.remove('hidden');
  setReplaceShown(withReplace);
  findInput.focus();
  findInput.select();
  updateFindCount();
}

export function closeFindBar(): void {
  page().findbar.classList.add('hidden');
  markNeedle(sourceView(), null);
  focusSource();
}

export function isFindBarOpen(): boolean {
  return !page().findbar.classList.contains('hidden');
}

/** The replace toggle: showing the controls moves the focus into the replacement. */
export function toggleReplaceControls(): void {
  const { replaceInput } = page();
  if (replaceInput.classList.contains('hidden')) {
    setReplaceShown(true);
    replaceInput.focus();
  } else {
    setReplaceShown(false);
  }
}

export function updateFindCount(): void {
  const { findCount, findInput } = page();
  const { text, start, end } = readSource();
  findCount.textContent = findCountText(text, findInput.value, { start, end });
  if (isFindBarOpen()) markNeedle(sourceView(), findInput.value);
}

/** A selection out of sight comes to about the middle of the pane; one in sight stays put. */
export function scrollCaretIntoView(): void {
  scrollSourceTo(readSource().start, false);
}

function step(locate: (text: string, needle: string, selection: Range) => Range | null): void {
  const needle = page().findInput.value;
  if (needle === '') return;
  const { text, start, end } = readSource();
  const found = locate(text, needle, { start, end });
  if (found) {
    // The box keeps the keyboard: a second Enter searches again instead of typing over the occurrence.
    selectSource(found.start, found.end);
    scrollCaretIntoView();
  }
  updateFindCount();
}

export function findNext(): void {
  step(nextOccurrence);
}

export function findPrevious(): void {
  step(previousOccurrence);
}

/** Replacing is idle while the rich-text editor edits the document or the conflict dialog waits. */
function replacingAllowed(): boolean {
  return page().findInput.value !== '' && !surroundings().richTextActive() && !isSourceReadOnly();
}

/** Replaces the selection when it is exactly the needle, then finds the next occurrence. */
export function replaceCurrent(): void {
  if (!replacingAllowed()) return;
  const { findInput, replaceInput } = page();
  const { text, start, end } = readSource();
  if (text.slice(start, end) === findInput.value) {
    const replacement = replaceInput.value;
    takeSnapshot();
    replaceRange(start, end, replacement);
    selectSource(start, start + replacement.length);
    fireSourceInput();
  }
  findNext();
}

/** Every occurrence in one undo step; the caret ends at the end of the text. */
export function replaceAllMatches(): void {
  if (!replacingAllowed()) return;
  const { findInput, replaceInput } = page();
  const needle = findInput.value;
  const text = sourceText();
  if (text.includes(needle)) {
    takeSnapshot();
    setSourceText(replaceEvery(text, needle, replaceInput.value));
    fireSourceInput();
  }
  updateFindCount();
}

/*
 * Escape closes the bar here and goes no further, so that the window's keyboard map does not
 * close the next layer (the settings dialog) with the same key press.
 */
function closeOnEscape(event: KeyboardEvent): boolean {
  if (event.key !== 'Escape') return false;
  event.preventDefault();
  event.stopPropagation();
  closeFindBar();
  return true;
}

export function onFindInputKeydown(event: KeyboardEvent): void {
  // Enter that an input method takes to commit its composition is not a search.
  if (event.isComposing || closeOnEscape(event) || event.key !== 'Enter') return;
  event.preventDefault();
  if (event.shiftKey) findPrevious();
  else findNext();
}

export function onReplaceInputKeydown(event: KeyboardEvent): void {
  if (event.isComposing || closeOnEscape(event) || event.key !== 'Enter') return;
  event.preventDefault();
  replaceCurrent();
}
