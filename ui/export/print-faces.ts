// The faces of a printed page, cut down to the characters it shows and carried in the page as
// data. Drawn with an installed face, the engine's PDF embeds that face whole (megabytes for a
// CJK face), and names each character by the first one of the face that shares its glyph, so
// Noto's 文 comes out as the radical ⽂. A face that holds only the page's characters has
// neither fault.

export type FaceStyleName = 'regular' | 'bold' | 'italic' | 'bold-italic';

/** A face's file as the host answers it: its content type and its bytes in Base64. */
export interface FaceData {
  type: string;
  data: string;
}

/** The installed face of a family in a style cut to `text`; null when the family has none in that style. */
export type FaceLoader = (family: string, style: FaceStyleName, text: string) => Promise<FaceData | null>;

// The regular face first: a family without one is not installed.
const STYLES: readonly { name: FaceStyleName; weight: number; italic: boolean }[] = [
  { name: 'regular', weight: 400, italic: false },
  { name: 'bold', weight: 700, italic: false },
  { name: 'italic', weight: 400, italic: true },
  { name: 'bold-italic', weight: 700, italic: true },
];

const GENERIC_FAMILIES = new Set([
  'serif', 'sans-serif', 'monospace', 'cursive', 'fantasy', 'system-ui', 'math', 'emoji', 'fangsong',
  'ui-serif', 'ui-sans-serif', 'ui-monospace', 'ui-rounded',
]);

export interface FamilyName {
  name: string;
  generic: boolean;
}

/** The names of a CSS font-family list in order, unquoted; generic names marked. */
export function familyNames(list: string): FamilyName[] {
  const names: FamilyName[] = [];
  for (const part of list.split(',')) {
    const trimmed = part.trim();
    const quoted = /^(["'])(.*)\1$/.exec(trimmed);
    const name = quoted ? quoted[2] : trimmed.replace(/\s+/g, ' ');
    if (name === '') continue;
    names.push({ name, generic: !quoted && GENERIC_FAMILIES.has(name.toLowerCase()) });
  }
  return names;
}

function quoted(name: string): string {
  return `"${name.replace(/["\\]/g, '\\$&')}"`;
}

// Besides the document's own: what the renderer and the styles may add (list numbers, footnote
// marks, quotes from entities, the ellipsis of a cut line).
const ADDED_CHARACTERS = '↩︎•◦▪–—…“”‘’«»©®™°±×÷€£¥§¶·　';

/** Every character a page printed from `markdown` may show, each once; line breaks and controls left out. */
export function printedCharacters(markdown: string): string {
  const seen = new Set<string>();
  for (let code = 0x20; code < 0x7f; code++) seen.add(String.fromCharCode(code));
  for (const character of ADDED_CHARACTERS) seen.add(character);
  for (const character of markdown) if (character >= ' ' && character !== '\u007f') seen.add(character);
  return [...seen].join('');
}

export interface PrintedFamilies {
  /** @font-face rules of the cut faces. */
  rules: string;
  /** Each list with the families that are not installed left out, in its order. */
  lists: string[];
}

/**
 * The cut faces of every named family of the lists, in the four styles each has. A family the
 * host does not have is dropped from the lists, so the engine cannot print it with a whole
 * substitute face.
 */
export async function printedFamilies(lists: string[], text: string, load: FaceLoader): Promise<PrintedFamilies> {
  const named = [...new Set(lists.flatMap((list) => familyNames(list).filter((f) => !f.generic).map((f) => f.name)))];
  const faces = await Promise.all(
    named.map(async (family) => {
      const regular = await load(family, 'regular', text);
      if (!regular) return null;
      const others = await Promise.all(STYLES.slice(1).map((style) => load(family, style.name, text)));
      return [regular, ...others];
    }),
  );
  const installed = new Set<string>();
  const rules: string[] = [];
  named.forEach((family, index) => {
    const found = faces[index];
    if (!found) return;
    installed.add(family);
    found.forEach((face, styleIndex) => {
      if (!face) return;
      const style = STYLES[styleIndex];
      const format = face.type === 'font/otf' ? 'opentype' : 'truetype';
      rules.push(
        `@font-face { font-family: ${quoted(family)}; font-weight: ${style.weight}; font-style: ${style.italic ? 'italic' : 'normal'}; ` +
          `src: url(data:${face.type};base64,${face.data}) format("${format}"); }`,
      );
    });
  });
  const kept = lists.map((list) =>
    familyNames(list)
      .filter((f) => f.generic || installed.has(f.name))
      .map((f) => (f.generic ? f.name : quoted(f.name)))
      .join(', '),
  );
  return { rules: rules.join('\n'), lists: kept };
}
