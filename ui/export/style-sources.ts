// The style sheets the export copies, as text from the bundle, and the current typography.
import katexRules from 'katex/dist/katex.min.css?inline';
import markdownBodyRules from '../styles/markdown-body.css?inline';
import { CODE_FONT_FAMILY } from '../presentation/typography';
import { embedFonts, pageRules, printedFamilyLists, printRules, variableRules, type Typography } from './styles';
import { printedCharacters, printedFamilies, type FaceLoader } from './print-faces';

function currentTypography(): Typography {
  const root = getComputedStyle(document.documentElement);
  const value = (name: string) => root.getPropertyValue(name).trim();
  return {
    fontSize: value('--editor-font-size'),
    fontFamily: value('--editor-font-family'),
    lineHeight: value('--editor-line-height'),
  };
}

function asDataAddress(blob: Blob): Promise<string> {
  return new Promise((resolve, reject) => {
    const reader = new FileReader();
    reader.onload = () => resolve(String(reader.result));
    reader.onerror = () => reject(reader.error ?? new Error('the font could not be read'));
    reader.readAsDataURL(blob);
  });
}

// The page serves the fonts itself; they are read once per run.
async function fontAsData(url: string): Promise<string> {
  const response = await fetch(url);
  if (!response.ok) throw new Error(`font ${url}: ${response.status}`);
  return asDataAddress(new Blob([await response.arrayBuffer()], { type: 'font/woff2' }));
}

let katexWithFonts: Promise<string> | null = null;

/** A page to print: its Markdown, and where its faces come from. */
export interface PrintedPage {
  markdown: string;
  loadFace: FaceLoader;
}

/** The page's styles; a printed page brings its faces along, cut to its characters. */
export async function exportStyles(theme: string, printed: PrintedPage | null = null): Promise<string> {
  katexWithFonts ??= embedFonts(katexRules, fontAsData).catch((error: unknown) => {
    katexWithFonts = null;
    throw error;
  });
  // The page's rules come after the preview's, so that their print rules win: a white page,
  // not the preview's background as a box inside white margins.
  const typography = currentTypography();
  const rules = [variableRules(theme, typography), markdownBodyRules, pageRules];
  if (printed) {
    const lists = printedFamilyLists(typography, CODE_FONT_FAMILY);
    const faces = await printedFamilies(lists, printedCharacters(printed.markdown), printed.loadFace);
    rules.push(printRules(faces.lists), faces.rules);
  }
  return [...rules, await katexWithFonts].join('\n');
}
