// The four display modes (a class on #editor chooses the visible panes) and zen mode (a class on
// body hides all chrome). The style sheet holds the layout of each; here is which class means what.
import { beforePanesChange, switchWysiwyg } from '../wysiwyg/mode';
import { page } from '../page';
import { showPendingSourceTop } from '../source/text';
import { readSetting, writeSetting } from './stored-setting';

export const MODE_KEY = 'scrivlet-mode';
export const DEFAULT_MODE = 'split';

/** Mode value → class on #editor; split is the layout without a class. */
export const displayModes: Readonly<Record<string, string | null>> = {
  split: null,
  edit: 'mode-edit',
  wysiwyg: 'mode-wysiwyg',
  preview: 'mode-preview',
};

const modeClasses = Object.values(displayModes).filter((c): c is string => c !== null);

/** The panes a mode class shows, as the style sheet lays them out (focus mode drops the preview beside the source). */
const shownPanes: Readonly<Record<string, { source: boolean; preview: boolean }>> = {
  split: { source: true, preview: true },
  'mode-edit': { source: true, preview: false },
  'mode-wysiwyg': { source: false, preview: false },
  'mode-preview': { source: false, preview: true },
};

/** Which of the source pane and the preview show now; read from the classes, never from a layout. */
export function panesShown(): { source: boolean; preview: boolean } {
  const { classList } = page().editor;
  const shown = shownPanes[modeClasses.find((c) => classList.contains(c)) ?? 'split'];
  return { source: shown.source, preview: shown.preview && !(zen && shown.source) };
}

/** Any value but the four gives the split layout. */
export function modeClassOf(mode: string): string | null {
  return Object.hasOwn(displayModes, mode) ? displayModes[mode] : null;
}

export function setDisplayMode(mode: string): void {
  beforePanesChange();
  const { classList } = page().editor;
  classList.remove(...modeClasses);
  const modeClass = modeClassOf(mode);
  if (modeClass) classList.add(modeClass);
  // The panes change first, so the editor that takes over is already laid out.
  switchWysiwyg(mode);
  // A place reached in the preview alone comes to the source pane shown again.
  showPendingSourceTop();
}

export function onModeSelectChange(): void {
  const { value } = page().modeSelect;
  setDisplayMode(value);
  writeSetting(MODE_KEY, value);
}

/** A stored value that is no mode selects nothing in the select and shows the split layout. */
export function applyStoredDisplayMode(): void {
  const mode = readSetting(MODE_KEY, DEFAULT_MODE);
  page().modeSelect.value = mode;
  setDisplayMode(mode);
}

let zen = false;

export function isZenMode(): boolean {
  return zen;
}

export function toggleZenMode(): void {
  zen = !zen;
  document.body.classList.toggle('zen', zen);
}

/** Zen mode is never stored; for tests that start a fresh page. */
export function resetZenMode(): void {
  zen = false;
  document.body.classList.remove('zen');
}
