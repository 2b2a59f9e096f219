// The thin layer between the pane's keys and the list and pair rules: it reads the text around
// the caret, runs the pure rule and puts its result back as one undo step.
import type { EditorView } from '@codemirror/view';
import { fenceLines, fencesBefore } from './fence-lines';
import { isFenceLine } from './highlight';
import { takeSnapshot } from './history';
import { continueList, indentItems, outdentItems } from './lists';
import { deleteEmptyPair, isEmptyPair, pairCharacters, typePairCharacter } from './pairs';
import { applyToWindow, isSourceReadOnly, selectSource } from './text';
import type { TextState } from './transforms';
import { sourceView } from './view';

/** Whether the line holding `pos` is code of a fence (the fence lines themselves included). */
function inFenceAt(view: EditorView, pos: number): boolean {
  const line = view.state.doc.lineAt(pos);
  return isFenceLine(line.text) || fencesBefore(view.state.field(fenceLines), line.number) % 2 === 1;
}

function composing(view: EditorView): boolean {
  return view.composing || view.compositionStarted;
}

// Only such lines can continue or move as items; other lines never pay for reading the text.
const ITEM_OR_QUOTE = /^(?: {0,3}>|[ \t]*(?:[-*+]|\d{1,9}[.)])(?:[ \t]|$))/;

// A line that can belong to a list: blank, indented, or an item, after any quote markers. A list
// rule never looks past a line that is none of these, so such lines bound the text it is given.
const IN_LIST = /^(?: {0,3}> ?)*(?:$|[ \t]|[-*+](?:[ \t]|$)|\d{1,9}[.)](?:[ \t]|$))/;

/** The lines around the selection up to the nearest lines outside any list, as a rule's window. */
function listWindow(view: EditorView, from: number, to: number): { from: number; to: number; state: TextState } {
  const { doc } = view.state;
  let first = doc.lineAt(from).number;
  let last = doc.lineAt(to).number;
  while (first > 1 && IN_LIST.test(doc.line(first - 1).text)) first--;
  while (last < doc.lines && IN_LIST.test(doc.line(last + 1).text)) last++;
  const start = doc.line(first).from;
  const end = doc.line(last).to;
  return { from: start, to: end, state: { text: doc.sliceString(start, end), start: from - start, end: to - start } };
}

/** Runs a list rule on the selection's first line; false leaves the key to its plain meaning. */
function listEdit(rule: (state: TextState, inFence: boolean) => TextState | null): boolean {
  const view = sourceView();
  if (isSourceReadOnly() || composing(view)) return false;
  const { from, to } = view.state.selection.main;
  if (!ITEM_OR_QUOTE.test(view.state.doc.lineAt(from).text)) return false;
  const window = listWindow(view, from, to);
  const result = rule(window.state, inFenceAt(view, from));
  if (result === null) return false;
  if (result.text === window.state.text) {
    if (result.start !== window.state.start || result.end !== window.state.end) {
      selectSource(window.from + result.start, window.from + result.end);
    }
    return true;
  }
  takeSnapshot();
  applyToWindow(window.from, window.to, result);
  return true;
}

export function enterInList(): boolean {
  return listEdit(continueList);
}

export function indentListItems(): boolean {
  return listEdit(indentItems);
}

export function outdentListItems(): boolean {
  return listEdit(outdentItems);
}

/** The lines from the one holding `from` to the one holding `to`, as the window a pair rule sees. */
function lineWindow(view: EditorView, from: number, to: number): { from: number; to: number; state: TextState } {
  const { doc } = view.state;
  const first = doc.lineAt(from).from;
  const last = doc.lineAt(to).to;
  return { from: first, to: last, state: { text: doc.sliceString(first, last), start: from - first, end: to - first } };
}

function pairEdit(view: EditorView, from: number, to: number, rule: (state: TextState, inFence: boolean) => TextState | null): boolean {
  if (view.state.readOnly || composing(view) || view.state.selection.ranges.length > 1) return false;
  const window = lineWindow(view, from, to);
  const result = rule(window.state, inFenceAt(view, from));
  if (result === null) return false;
  if (result.text === window.state.text) {
    // Stepping over a twin moves the caret and changes no text.
    selectSource(window.from + result.start, window.from + result.end);
    return true;
  }
  takeSnapshot();
  applyToWindow(window.from, window.to, result);
  return true;
}

/** A typed character replacing `from`..`to`: the pair rules may take it. */
export function typeWithPairs(view: EditorView, from: number, to: number, text: string): boolean {
  const { main } = view.state.selection;
  if (text.length !== 1 || from !== main.from || to !== main.to) return false;
  // Plain letters, and spaces outside an empty pair, never read their line.
  if (!pairCharacters.has(text) && !(text === ' ' && isEmptyPair(view.state.sliceDoc(from - 1, from + 1)))) return false;
  return pairEdit(view, from, to, (state, inFence) => typePairCharacter(state, text, { inFence }));
}

export function backspaceInPair(): boolean {
  const view = sourceView();
  const { from, to } = view.state.selection.main;
  if (from !== to || !isEmptyPair(view.state.sliceDoc(from - 1, from + 1))) return false;
  return pairEdit(view, from, to, (state, inFence) => deleteEmptyPair(state, { inFence }));
}
