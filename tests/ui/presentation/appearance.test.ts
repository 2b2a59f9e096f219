import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { editorLineHeight } from '../../../ui/source/pane';
import { sourceView } from '../../../ui/source/view';
import {
  applyStoredDisplayMode,
  onModeSelectChange,
  resetZenMode,
  setDisplayMode,
  toggleZenMode,
} from '../../../ui/presentation/display-modes';
import {
  applyStoredTheme,
  applyTheme,
  onThemeSelectChange,
  paletteRules,
  palettes,
  paletteVariables,
  themeNames,
} from '../../../ui/presentation/themes';
import { readFileSync } from 'node:fs';
import { resolve } from 'node:path';
import {
  CODE_FONT_FAMILY,
  appliedFontFamilies,
  applyStoredTypography,
  fontSizeDown,
  fontSizeUp,
  onFontFamilyChange,
  onLineHeightChange,
  parseStoredFontSize,
  resetTypography,
} from '../../../ui/presentation/typography';
import { createDocument } from '../../../ui/workspace/document-list';
import { createRecordingEditor } from '../support/rich-text';
import { loadPage, putSource, type Fixture } from '../support/page';

let fx: Fixture;

beforeEach(() => {
  fx = loadPage();
  localStorage.clear();
  document.documentElement.className = '';
  resetTypography();
  resetZenMode();
  createDocument();
});
afterEach(() => {
  vi.restoreAllMocks();
});

const rootVar = (name: string) => document.documentElement.style.getPropertyValue(name);
const choose = (select: HTMLSelectElement, value: string, onChange: () => void) => {
  select.value = value;
  onChange();
};
const refuseStorage = () =>
  vi.spyOn(Storage.prototype, 'setItem').mockImplementation(() => {
    throw new DOMException('full', 'QuotaExceededError');
  });

describe('font size', () => {
  it.each([
    ['14', 14],
    ['30', 28],
    ['11', 12],
    ['abc', 14],
    ['16.7', 16],
    ['15.9', 15],
    ['16px', 16],
    [' \t\u00a0 20', 20],
    ['+18', 18],
    ['-20', 12],
    ['- 20', 14],
    ['', 14],
    ['99999999999999999999999', 28],
  ])('stored %j starts as %i', (stored, size) => {
    expect(parseStoredFontSize(stored)).toBe(size);
  });

  it('starts from storage without writing the clamped value back', () => {
    localStorage.setItem('scrivlet-font-size', '30');
    applyStoredTypography();
    expect(rootVar('--editor-font-size')).toBe('28px');
    expect(fx.page.fontSizeLabel.textContent).toBe('28');
    expect(localStorage.getItem('scrivlet-font-size')).toBe('30');
  });

  it('steps by one, stores and has the source pane measure its lines again; stops at 12 and 28 without a write', () => {
    applyStoredTypography();
    putSource('a\nb');
    const measure = vi.spyOn(sourceView(), 'requestMeasure');
    fontSizeUp();
    expect([rootVar('--editor-font-size'), fx.page.fontSizeLabel.textContent]).toEqual(['15px', '15']);
    expect(localStorage.getItem('scrivlet-font-size')).toBe('15');
    expect(measure).toHaveBeenCalledTimes(1);
    for (let i = 0; i < 20; i++) fontSizeUp();
    expect(fx.page.fontSizeLabel.textContent).toBe('28');
    expect(measure).toHaveBeenCalledTimes(14);
    localStorage.removeItem('scrivlet-font-size');
    fontSizeUp();
    expect(localStorage.getItem('scrivlet-font-size')).toBeNull();
    expect(measure).toHaveBeenCalledTimes(14); // no measuring either
    for (let i = 0; i < 20; i++) fontSizeDown();
    expect(fx.page.fontSizeLabel.textContent).toBe('12');
    localStorage.removeItem('scrivlet-font-size');
    fontSizeDown();
    expect(localStorage.getItem('scrivlet-font-size')).toBeNull();
  });

  it('is what the editor line height is made of', () => {
    localStorage.setItem('scrivlet-font-size', '16');
    localStorage.setItem('scrivlet-line-height', '1.8');
    applyStoredTypography();
    expect(editorLineHeight()).toBeCloseTo(28.8);
  });
});

describe('font family and line height', () => {
  it('default to the system family and 1.6, leaving the family variable unset', () => {
    applyStoredTypography();
    expect(fx.page.fontSizeLabel.textContent).toBe('14');
    expect(fx.page.fontFamilySelect.selectedOptions[0].textContent).toBe('系统默认');
    expect(fx.page.lineHeightSelect.value).toBe('1.6');
    expect(rootVar('--editor-font-family')).toBe('');
    expect(rootVar('--editor-line-height')).toBe('1.6');
  });

  it('apply and store a choice at once, and remove the family again for "default"', () => {
    applyStoredTypography();
    const measure = vi.spyOn(sourceView(), 'requestMeasure');
    choose(fx.page.fontFamilySelect, 'Cascadia Code, Consolas, monospace', onFontFamilyChange);
    choose(fx.page.lineHeightSelect, '2.0', onLineHeightChange);
    // The source pane measures its lines again after each.
    expect(measure).toHaveBeenCalledTimes(2);
    // The stored value is the option's; what applies is the list of faces this desktop has.
    expect(rootVar('--editor-font-family')).toBe(CODE_FONT_FAMILY);
    expect(rootVar('--editor-line-height')).toBe('2.0');
    expect(localStorage.getItem('scrivlet-font-family')).toBe('Cascadia Code, Consolas, monospace');
    expect(localStorage.getItem('scrivlet-line-height')).toBe('2.0');
    choose(fx.page.fontFamilySelect, 'default', onFontFamilyChange);
    expect(rootVar('--editor-font-family')).toBe('');
    expect(localStorage.getItem('scrivlet-font-family')).toBe('default');
  });

  it('give every option its own families, a Linux face first, and code the style sheet\'s list', () => {
    const options = [...fx.page.fontFamilySelect.options].map((o) => o.value).filter((v) => v !== 'default');
    const applied = options.map((value) => appliedFontFamilies[value]);
    expect(applied.every((families) => typeof families === 'string')).toBe(true);
    expect(new Set(applied).size).toBe(options.length);
    const css = readFileSync(resolve(__dirname, '../../../ui/styles/markdown-body.css'), 'utf8');
    expect(/--code-font-family:\s*([^;]+);/.exec(css)?.[1]).toBe(CODE_FONT_FAMILY);
  });

  it('apply stored values that are no option unchanged, selecting nothing', () => {
    localStorage.setItem('scrivlet-font-family', 'Noto Serif, serif');
    localStorage.setItem('scrivlet-line-height', 'tall');
    applyStoredTypography();
    expect(fx.page.fontFamilySelect.selectedIndex).toBe(-1);
    expect(fx.page.lineHeightSelect.selectedIndex).toBe(-1);
    expect(rootVar('--editor-font-family')).toBe('Noto Serif, serif');
    expect(editorLineHeight()).toBeCloseTo(14 * 1.6);
  });

  it('stay in effect when storage refuses the write', () => {
    applyStoredTypography();
    refuseStorage();
    choose(fx.page.lineHeightSelect, '1.4', onLineHeightChange);
    fontSizeUp();
    expect([rootVar('--editor-line-height'), rootVar('--editor-font-size')]).toEqual(['1.4', '15px']);
  });
});

describe('themes', () => {
  it('are five full palettes of the same 29 variables', () => {
    expect(paletteVariables).toHaveLength(29);
    expect(new Set(paletteVariables).size).toBe(29);
    for (const theme of themeNames) {
      expect(Object.keys(palettes[theme])).toEqual([...paletteVariables]);
      for (const value of Object.values(palettes[theme])) expect(value).toMatch(/^(#[0-9a-f]{3}|#[0-9a-f]{6}|[a-z]+)$/);
    }
    const options = [...fx.page.themeSelect.options].map((o) => o.value);
    expect(options).toEqual([...themeNames]);
  });

  it('give dos one colour for both borders and navy for panel, buttons and code', () => {
    const dos = palettes.dos;
    expect([dos['--border'], dos['--border-strong']]).toEqual(['#0ff', '#0ff']);
    expect([dos['--panel'], dos['--button-bg'], dos['--code-bg']]).toEqual(['navy', 'navy', 'navy']);
  });

  it('set every variable on the root for light and again under each theme class', () => {
    const rules = paletteRules().split('\n');
    expect(rules.map((r) => r.slice(0, r.indexOf('{')))).toEqual([
      ':root', ':root.theme-dark', ':root.theme-eye', ':root.theme-code', ':root.theme-dos',
    ]);
    expect(rules[1]).toContain('--bg:#1a1a1a;');
    for (const rule of rules) expect(rule.match(/--[a-z0-9-]+:/g)).toHaveLength(29);
  });

  it.each([
    [['dark', 'eye'], 'theme-eye'],
    [['dark', 'light'], ''],
    [['code'], 'theme-code'],
    [['sepia'], 'theme-sepia'],
    [['sepia', 'dos'], 'theme-dos'],
    [['dark', 'no such'], ''],
  ])('applied in the order %j leave the root with %j', (names, classes) => {
    document.documentElement.classList.add('keep-me');
    for (const name of names) applyTheme(name);
    expect([...document.documentElement.classList].filter((c) => c !== 'keep-me').join(' ')).toBe(classes);
    expect(document.documentElement.classList.contains('keep-me')).toBe(true);
  });

  it('start as light with nothing stored, and from a stored choice otherwise', () => {
    applyStoredTheme();
    expect(fx.page.themeSelect.selectedOptions[0].textContent).toBe('白天');
    expect(document.documentElement.className).toBe('');
    localStorage.setItem('scrivlet-theme', 'eye');
    applyStoredTheme();
    expect(fx.page.themeSelect.value).toBe('eye');
    expect(document.documentElement.className).toBe('theme-eye');
    expect(document.querySelectorAll('style#theme-palettes')).toHaveLength(1);
  });

  it('keep an unknown stored name stored and select no option', () => {
    localStorage.setItem('scrivlet-theme', 'solar');
    applyStoredTheme();
    expect(fx.page.themeSelect.selectedIndex).toBe(-1);
    expect(localStorage.getItem('scrivlet-theme')).toBe('solar');
  });

  it('apply and store a chosen theme, which stays when storage refuses it', () => {
    choose(fx.page.themeSelect, 'dos', onThemeSelectChange);
    expect(localStorage.getItem('scrivlet-theme')).toBe('dos');
    refuseStorage();
    choose(fx.page.themeSelect, 'code', onThemeSelectChange);
    expect(document.documentElement.className).toBe('theme-code');
  });
});

describe('display modes and zen', () => {
  const modeClasses = () => [...fx.page.editor.classList].join(' ');

  it.each([
    ['split', ''],
    ['edit', 'mode-edit'],
    ['preview', 'mode-preview'],
    ['wysiwyg', 'mode-wysiwyg'],
    ['constructor', ''],
    ['', ''],
  ])('%j gives #editor the classes %j', (mode, classes) => {
    setDisplayMode('preview');
    setDisplayMode(mode);
    expect(modeClasses()).toBe(classes);
  });

  it('hands the mode to the rich-text editor after the panes have changed', async () => {
    // Entering loads the source text, leaving an empty text: each sees the panes as they are then.
    const editor = await createRecordingEditor((text) => `${JSON.stringify(text)}:${modeClasses()}`);
    editor.loads.length = 0;
    putSource('# a');
    choose(fx.page.modeSelect, 'wysiwyg', onModeSelectChange);
    choose(fx.page.modeSelect, 'split', onModeSelectChange);
    expect(editor.loads).toEqual(['"# a":mode-wysiwyg', '"":']);
    expect(localStorage.getItem('scrivlet-mode')).toBe('split');
  });

  it.each([
    [null, 'split', 0, ''],
    ['preview', 'preview', 3, 'mode-preview'],
    ['columns', '', -1, ''],
  ])('start from the stored mode %j', (stored, value, index, classes) => {
    if (stored !== null) localStorage.setItem('scrivlet-mode', stored);
    applyStoredDisplayMode();
    expect([fx.page.modeSelect.value, fx.page.modeSelect.selectedIndex, modeClasses()]).toEqual([value, index, classes]);
  });

  it('zen mode toggles a class on body and is never stored', () => {
    toggleZenMode();
    expect(document.body.classList.contains('zen')).toBe(true);
    toggleZenMode();
    expect(document.body.classList.contains('zen')).toBe(false);
    expect(Object.keys(localStorage)).toEqual([]);
  });
});

describe('the colours of code by its language', () => {
  /** Relative luminance of a colour written as #rgb, #rrggbb or one of the names the themes use. */
  const named: Record<string, string> = { navy: '#000080', sienna: '#a0522d' };
  const luminance = (colour: string) => {
    let hex = (named[colour] ?? colour).slice(1);
    if (hex.length === 3) hex = [...hex].map((c) => c + c).join('');
    const [r, g, b] = [0, 2, 4].map((i) => parseInt(hex.slice(i, i + 2), 16) / 255).map((c) => (c <= 0.03928 ? c / 12.92 : ((c + 0.055) / 1.055) ** 2.4));
    return 0.2126 * r + 0.7152 * g + 0.0722 * b;
  };
  const contrast = (a: string, b: string) => {
    const [hi, lo] = [luminance(a), luminance(b)].sort((x, y) => y - x);
    return (hi + 0.05) / (lo + 0.05);
  };

  it.each(themeNames)('stand out from the code background in the %s theme', (theme) => {
    const palette = palettes[theme];
    for (const name of ['--code-keyword', '--code-string', '--code-comment', '--code-number', '--code-title', '--code-meta'] as const) {
      expect(contrast(palette[name], palette['--code-bg']), name).toBeGreaterThanOrEqual(3);
    }
  });
});
