// Font size, font family and line height of the four text surfaces (source, gutter, preview,
// rich-text editor). Each is a variable on the root element's own style, so one change reaches
// all four at once and wins over the style sheet's defaults.
import { refreshSourceMetrics } from '../source/pane';
import { page } from '../page';
import { readSetting, writeSetting } from './stored-setting';

export const FONT_SIZE_KEY = 'scrivlet-font-size';
export const FONT_FAMILY_KEY = 'scrivlet-font-family';
export const LINE_HEIGHT_KEY = 'scrivlet-line-height';

export const MIN_FONT_SIZE = 12;
export const MAX_FONT_SIZE = 28;
export const DEFAULT_FONT_SIZE = 14;
export const DEFAULT_FONT_FAMILY = 'default';
export const DEFAULT_LINE_HEIGHT = '1.6';

/**
 * A stored font size: the leading base-10 integer (white space skipped, an optional sign, then
 * digits; the rest ignored), 14 when there is none, clamped to 12..28.
 */
export function parseStoredFontSize(stored: string): number {
  const match = /^\s*([+-]?\d+)/.exec(stored);
  const size = match ? Number(match[1]) : DEFAULT_FONT_SIZE;
  return Math.min(MAX_FONT_SIZE, Math.max(MIN_FONT_SIZE, size));
}

let fontSize = DEFAULT_FONT_SIZE;

/** The editor font size in whole pixels, as the line-height estimate reads it. */
export function editorFontSize(): number {
  return fontSize;
}

function rootStyle(): CSSStyleDeclaration {
  return document.documentElement.style;
}

export function applyFontSize(): void {
  rootStyle().setProperty('--editor-font-size', `${fontSize}px`);
  page().fontSizeLabel.textContent = String(fontSize);
}

/**
 * Monospace families that the Debian font packages give, then a CJK face for the characters
 * they lack. Under a Chinese locale fontconfig's own "monospace" is a proportional CJK face, so
 * it comes last. The style sheet holds the same list as --code-font-family.
 */
export const CODE_FONT_FAMILY =
  '"DejaVu Sans Mono", "Noto Sans Mono CJK SC", "WenQuanYi Micro Hei Mono", "Cascadia Code", Consolas, monospace';

/**
 * The families each stored option value is applied with: the faces a Linux desktop has that
 * match the named one come first, the named one itself after them. The stored value stays the
 * option's own.
 */
export const appliedFontFamilies: Readonly<Record<string, string>> = {
  'Microsoft YaHei, sans-serif': '"Noto Sans CJK SC", "WenQuanYi Micro Hei", "Microsoft YaHei", sans-serif',
  'SimSun, serif': '"Noto Serif CJK SC", "AR PL UMing CN", SimSun, serif',
  'KaiTi, serif': '"AR PL UKai CN", KaiTi, serif',
  // A light face: Latin in DejaVu's light cut, CJK in a light face where one is installed.
  'DengXian, sans-serif':
    '"DejaVu Sans Light", "Noto Sans CJK SC Light", "WenQuanYi Micro Hei Light", "WenQuanYi Micro Hei", DengXian, sans-serif',
  'Cascadia Code, Consolas, monospace': CODE_FONT_FAMILY,
};

/** "default" (or nothing) lets every surface fall back to its own family; other values unknown to the table apply as they are. */
export function applyFontFamily(value: string): void {
  if (value === DEFAULT_FONT_FAMILY || value === '') rootStyle().removeProperty('--editor-font-family');
  else rootStyle().setProperty('--editor-font-family', appliedFontFamilies[value] ?? value);
}

export function applyLineHeight(value: string): void {
  rootStyle().setProperty('--editor-line-height', value);
}

/** One step of the A- / A+ buttons; at either end nothing changes and nothing is written. */
function stepFontSize(delta: -1 | 1): void {
  const next = fontSize + delta;
  if (next < MIN_FONT_SIZE || next > MAX_FONT_SIZE) return;
  fontSize = next;
  applyFontSize();
  writeSetting(FONT_SIZE_KEY, String(fontSize));
  refreshSourceMetrics();
}

export function fontSizeDown(): void {
  stepFontSize(-1);
}

export function fontSizeUp(): void {
  stepFontSize(1);
}

export function onFontFamilyChange(): void {
  const { value } = page().fontFamilySelect;
  applyFontFamily(value);
  writeSetting(FONT_FAMILY_KEY, value);
  refreshSourceMetrics();
}

export function onLineHeightChange(): void {
  const { value } = page().lineHeightSelect;
  applyLineHeight(value);
  writeSetting(LINE_HEIGHT_KEY, value);
  refreshSourceMetrics();
}

/** The dialog has no apply step and no cancel: closing only hides it. */
export function openSettings(): void {
  page().settingsModal.classList.remove('hidden');
}

export function closeSettings(): void {
  page().settingsModal.classList.add('hidden');
}

export function isSettingsOpen(): boolean {
  return !page().settingsModal.classList.contains('hidden');
}

/** Start-up: size, family, line height, in this order. A clamped size is not written back. */
export function applyStoredTypography(): void {
  fontSize = parseStoredFontSize(readSetting(FONT_SIZE_KEY, String(DEFAULT_FONT_SIZE)));
  applyFontSize();
  const family = readSetting(FONT_FAMILY_KEY, DEFAULT_FONT_FAMILY);
  page().fontFamilySelect.value = family;
  applyFontFamily(family);
  const lineHeight = readSetting(LINE_HEIGHT_KEY, DEFAULT_LINE_HEIGHT);
  page().lineHeightSelect.value = lineHeight;
  applyLineHeight(lineHeight);
}

/** Back to the defaults in memory; for tests that start a fresh page. */
export function resetTypography(): void {
  fontSize = DEFAULT_FONT_SIZE;
}
