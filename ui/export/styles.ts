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

// The engine's PDF names each character by the first one its face draws with the same glyph, and
// Noto's CJK faces share glyphs between characters and radicals (文 and ⽂): the printed text
// could not be searched or copied. Faces that share none stand before them in print; the engine
// embeds those whole (megabytes), the price of a text that reads right.
const PRINTABLE_FACES: readonly (readonly [string, string])[] = [
  ['"Noto Sans Mono CJK SC"', '"WenQuanYi Micro Hei Mono"'],
  ['"Noto Sans CJK SC"', '"WenQuanYi Micro Hei"'],
  ['"Noto Serif CJK SC"', '"AR PL UMing CN"'],
];

/** A family list with a printable face put before each Noto CJK face; other lists as they are. */
export function printableFamilies(families: string): string {
  return PRINTABLE_FACES.reduce(
    (list, [noto, printable]) => list.split(noto).join(`${printable}, ${noto}`),
    families,
  );
}

// The preview's sans-serif when the document sets no family, its CJK face named. A face that
// is not installed is left out: the engine may take the system's substitute for it, Noto.
const PREVIEW_FAMILIES = '"Noto Sans CJK SC", sans-serif';

/** The families of a printed page: the document's own, made printable. */
export function printRules(typography: Typography, codeFamilies: string): string {
  const text = printableFamilies(typography.fontFamily || PREVIEW_FAMILIES);
  return `:root {\n  --editor-font-family: ${text};\n  --code-font-family: ${printableFamilies(codeFamilies)};\n}`;
}
