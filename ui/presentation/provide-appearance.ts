// Hands the appearance steps of start-up, the editor font size and the window's keyboard map to
// the workspace.
import { provide } from '../workspace/extension-points';
import { attachKeyboardMap } from '../workspace/keymap';
import { applyStoredDisplayMode } from './display-modes';
import { applyStoredTheme } from './themes';
import { applyStoredTypography, editorFontSize } from './typography';

export function provideAppearance(): void {
  provide({
    attachControls: () => attachKeyboardMap(),
    applyStoredTheme,
    applyStoredDisplayMode,
    applyStoredTypography,
    editorFontSize,
  });
}
