// A step of a long load appends blocks parsed as a whole document's: the plugins that keep
// something in step with edits (which blocks are drawn, heading ids, list labels) leave it alone,
// as they leave a freshly loaded document.
import { PluginKey, type Transaction } from '@milkdown/prose/state';

const key = new PluginKey('velumen-load-step');

/** Marks a transaction as a step of a load: no edit to undo, no change to report. */
export const asLoadStep = (tr: Transaction): Transaction => tr.setMeta(key, true).setMeta('addToHistory', false);

export const isLoadStep = (tr: Transaction): boolean => tr.getMeta(key) === true;
