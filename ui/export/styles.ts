// The exported page's style sheet: the preview's rules in one theme's colours and the current
// typography, KaTeX's rules with their fonts as data, and the rules for print.
import { palettes, themeNames, type ThemeName } from '../presentation/themes';

/** A font file's bytes as a data address; throws when the font cannot be had. */
export type FontLoader = (url: string) => Promise<string>;

export interface Typography {
  fontSize: string;
  fontFamily: string;
  lineHeight: string;
}

const FONT_FACE = /@font-face\s*\{[^}]*\}/g;
const FONT_SOURCES = /src\s*:[^;}]*/;
const WOFF2_URL = /url\(\s*(["']?)([^"')]+\.woff2)\1\s*\)/;

/**
 * Every font face of `css` with only its WOFF2 file, embedded: the smallest format, and one that
 * this engine reads. A face without one keeps its rule as it was.
 */
export async function embedFonts(css: string, loadFont: FontLoader): Promise<string> {
  const faces = css.match(FONT_FACE) ?? [];
  const embedded = await Promise.all(
    faces.map(async (face) => {
      const url = WOFF2_URL.exec(face)?.[2];
      if (!url) return face;
      const data = await loadFont(url);
      return face.replace(FONT_SOURCES, `src:url(${data}) format("woff2")`);
    }),
  );
  let index = 0;
  return css.replace(FONT_FACE, () => embedded[index++]);
}

export function isThemeName(name: string): name is ThemeName {
  return (themeNames as readonly string[]).includes(name);
}

/** The palette and typography as variables of the root element. */
export function variableRules(theme: string, typography: Typography): string {
  const palette = palettes[isThemeName(theme) ? theme : 'light'];
  const lines = Object.entries(palette).map(([name, value]) => `  ${name}: ${value};`);
  if (typography.fontSize) lines.push(`  --editor-font-size: ${typography.fontSize};`);
  if (typography.fontFamily) lines.push(`  --editor-font-family: ${typography.fontFamily};`);
  if (typography.lineHeight) lines.push(`  --editor-line-height: ${typography.lineHeight};`);
  return `:root {\n${lines.join('\n')}\n}`;
}

export const pageRules = `html, body { margin: 0; background: var(--bg); }
#preview { max-width: 860px; margin: 0 auto; box-sizing: border-box; }
@page { size: A4; margin: 15mm; }
@media print {
  html, body { background: #fff; }
  #preview { max-width: none; padding: 0; background: #fff; }
  pre, table, tr, blockquote, img, .katex-display, .katex-block { break-inside: avoid; }
  h1, h2, h3, h4, h5, h6 { break-after: avoid; }
  .keep-with-next { break-inside: avoid; }
}`;

// The preview's sans-serif when the document sets no family, its CJK face named. A face that
// is not installed is left out: the engine may take the system's substitute for it.
const PREVIEW_FAMILIES = '"Noto Sans CJK SC", sans-serif';

/** The text's and the code's families of a printed page, in that order. */
export function printedFamilyLists(typography: Typography, codeFamilies: string): [string, string] {
  return [typography.fontFamily || PREVIEW_FAMILIES, codeFamilies];
}

/** The families of a printed page as variables of the root element. */
export function printRules([text, code]: readonly string[]): string {
  return `:root {\n  --editor-font-family: ${text};\n  --code-font-family: ${code};\n}`;
}
