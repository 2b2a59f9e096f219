// The five colour themes. Every colour of the window's styles is one of these 29 variables; a
// theme is a class on the root element whose rule sets all of them, so no theme ever shows
// another's colours through. The rules are made from this table once, at start-up.
import { page } from '../page';
import { readSetting, writeSetting } from './stored-setting';

export const THEME_KEY = 'scrivlet-theme';
export const DEFAULT_THEME = 'light';

export const paletteVariables = [
  '--bg', '--panel', '--text', '--muted', '--muted-2', '--border', '--border-strong', '--accent',
  '--selection-fg', '--button-bg', '--button-hover', '--item-hover', '--source-bg', '--source-text',
  '--code-bg', '--syn-heading', '--syn-bold', '--syn-italic', '--syn-link', '--syn-code',
  '--syn-quote', '--syn-list', '--danger',
  '--code-keyword', '--code-string', '--code-comment', '--code-number', '--code-title', '--code-meta',
] as const;

export type PaletteVariable = (typeof paletteVariables)[number];
export type Palette = Readonly<Record<PaletteVariable, string>>;

export const themeNames = ['light', 'dark', 'eye', 'code', 'dos'] as const;
export type ThemeName = (typeof themeNames)[number];

// One column per theme, in the order of themeNames; one row per variable.
const table: Readonly<Record<PaletteVariable, readonly [string, string, string, string, string]>> = {
  '--bg': ['#f5f5f5', '#1a1a1a', '#c7edcc', '#1e1e1e', '#00a'],
  '--panel': ['#eaeaea', '#141414', '#bfe6c4', '#252526', 'navy'],
  '--text': ['#262626', '#a8a8a8', '#1f2d21', '#d4d4d4', '#aaa'],
  '--muted': ['#525252', '#909090', '#4a5d4c', '#a0a0a0', '#0aa'],
  '--muted-2': ['#6b6b6b', '#7c7c7c', '#5d705f', '#8a8a8a', '#55f'],
  '--border': ['#e5e5e5', '#333', '#a3cda8', '#3c3c3c', '#0ff'],
  '--border-strong': ['#cfcfcf', '#454545', '#8fc096', '#4a4a4a', '#0ff'],
  '--accent': ['#2563eb', '#f0932b', '#2e7d32', '#4fc1ff', '#ff5'],
  '--selection-fg': ['#fff', '#1a1a1a', '#fff', '#1e1e1e', '#000'],
  '--button-bg': ['#fcfcfc', '#2a2a2a', '#d5eed7', '#3c3c3c', 'navy'],
  '--button-hover': ['#f0f0f0', '#333', '#cde8cf', '#464646', '#0000c8'],
  '--item-hover': ['#eaeaea', '#2a2a2a', '#b3dcb8', '#2d2d30', '#0000c8'],
  '--source-bg': ['#fcfcfc', '#1a1a1a', '#c7edcc', '#1e1e1e', '#00a'],
  '--source-text': ['#262626', '#a8a8a8', '#1f2d21', '#d4d4d4', '#aaa'],
  '--code-bg': ['#efefef', '#222', '#d5eed7', '#232323', 'navy'],
  '--syn-heading': ['#2563eb', '#f0932b', '#1b5e20', '#569cd6', '#ff5'],
  '--syn-bold': ['#b71c1c', '#ff6b6b', 'sienna', '#ce9178', '#fff'],
  '--syn-italic': ['#8e44ad', '#ffd43b', '#6a1b9a', '#dcdcaa', '#5ff'],
  '--syn-link': ['#2563eb', '#ffa94d', '#0d47a1', '#4fc1ff', '#5ff'],
  '--syn-code': ['#c7254e', '#ffc078', '#c2185b', '#ce9178', '#5f5'],
  '--syn-quote': ['#6b6b6b', '#909090', '#4a5d4c', '#6a9955', '#0aa'],
  '--syn-list': ['#b58900', '#f76707', '#8d6e63', '#b5cea8', '#f5f'],
  '--danger': ['#b71c1c', '#ff6b6b', '#c62828', '#f14c4c', '#f55'],
  // Code by its language, legible on each theme's code background.
  '--code-keyword': ['#a626a4', '#c678dd', '#6a1b9a', '#569cd6', '#ff5'],
  '--code-string': ['#2e7d32', '#98c379', '#1b5e20', '#ce9178', '#5f5'],
  '--code-comment': ['#6b6b6b', '#7f848e', '#4a5d4c', '#6a9955', '#0aa'],
  '--code-number': ['#b35900', '#d19a66', '#8d4a00', '#b5cea8', '#f5f'],
  '--code-title': ['#1d4ed8', '#61afef', '#0d47a1', '#dcdcaa', '#5ff'],
  '--code-meta': ['#0f766e', '#56b6c2', '#00695c', '#4ec9b0', '#fff'],
};

function paletteOf(column: number): Palette {
  return Object.fromEntries(paletteVariables.map((name) => [name, table[name][column]])) as Palette;
}

export const palettes: Readonly<Record<ThemeName, Palette>> = Object.fromEntries(
  themeNames.map((theme, column) => [theme, paletteOf(column)]),
) as Record<ThemeName, Palette>;

/** The root class of a theme; light is the root's default and has none. */
export function themeClassOf(name: string): string | null {
  return name === DEFAULT_THEME ? null : `theme-${name}`;
}

/** The palettes as style rules: light on the root element, each other theme on its class. */
export function paletteRules(): string {
  return themeNames
    .map((theme) => {
      const themeClass = themeClassOf(theme);
      const selector = themeClass ? `:root.${themeClass}` : ':root';
      const body = paletteVariables.map((name) => `${name}:${palettes[theme][name]};`).join('');
      return `${selector}{${body}}`;
    })
    .join('\n');
}

const PALETTE_STYLE_ID = 'theme-palettes';

/** Puts the palette rules into the document once. */
export function installPalettes(doc: Document = document): void {
  if (doc.getElementById(PALETTE_STYLE_ID)) return;
  const style = doc.createElement('style');
  style.id = PALETTE_STYLE_ID;
  style.textContent = paletteRules();
  doc.head.prepend(style);
}

/**
 * An unknown name still gets its class; no rule uses it, so the light palette shows. A name that
 * cannot be a class (it holds white space) gets none, with the same look.
 */
export function applyTheme(name: string): void {
  const { classList } = document.documentElement;
  // Every theme class goes, an unknown one left by a stored name included.
  for (const existing of [...classList]) if (existing.startsWith('theme-')) classList.remove(existing);
  const themeClass = themeClassOf(name);
  if (themeClass && !/\s/.test(themeClass)) classList.add(themeClass);
}

export function onThemeSelectChange(): void {
  const { value } = page().themeSelect;
  applyTheme(value);
  writeSetting(THEME_KEY, value);
}

export function applyStoredTheme(): void {
  installPalettes();
  const name = readSetting(THEME_KEY, DEFAULT_THEME);
  page().themeSelect.value = name;
  applyTheme(name);
}
