// Documents that each stress one slow path of the program, about 1 MB or as large as shows the
// fault. Each holds the word "kernel" inside its pathological part; typing right after that word
// is typing inside it. Shared by the benchmark and the robustness test.

export interface PathologicalDocument {
  name: string;
  make(): string;
}

export const ANCHOR = 'kernel';

/** Where typing goes: right after the anchor word (its last occurrence). */
export function typingPlace(text: string): number {
  return text.lastIndexOf(ANCHOR) + ANCHOR.length;
}

const MB = 1_000_000;

/** Pieces `piece(0)`, `piece(1)`, … joined by `separator` until they make `size` characters, the anchor half-way. */
function filled(piece: (i: number) => string, size: number, separator: string, middle = ANCHOR): string {
  const parts: string[] = [];
  let length = 0;
  let placed = false;
  for (let i = 0; length < size; i++) {
    if (!placed && length >= size / 2) {
      parts.push(middle);
      placed = true;
    }
    const part = piece(i);
    parts.push(part);
    length += part.length + separator.length;
  }
  return parts.join(separator);
}

function growingBackticks(): string {
  let text = '';
  let placed = false;
  for (let k = 1; text.length < MB; k++) {
    const middle: boolean = !placed && text.length >= MB / 2;
    placed ||= middle;
    text += '`'.repeat(k) + (middle ? ` ${ANCHOR} ` : ' a ');
  }
  return text;
}

function wideTable(columns: number, rows: number): string {
  const row = (cell: (j: number) => string) => `|${Array.from({ length: columns }, (_, j) => cell(j)).join('|')}|`;
  const body = Array.from({ length: rows }, (_, r) => row((j) => (r === rows >> 1 && j === columns >> 1 ? ANCHOR : `${r}.${j}`)));
  return [row((j) => `h${j}`), row(() => '---'), ...body].join('\n');
}

export const pathologicalDocuments: PathologicalDocument[] = [
  { name: '3,000 formulas in a paragraph', make: () => `before\n\n${filled((i) => `$x_{${i}}$`, 27_000, ' ')}\n\nafter` },
  { name: '1 MB line of growing backtick runs', make: growingBackticks },
  { name: 'unclosed code fence of 1 MB', make: () => '```\n' + filled((i) => `let x${i} = ${i};`, MB, '\n') },
  { name: 'table of 1,000 columns', make: () => wideTable(1_000, 100) },
  {
    name: '30,000 link reference definitions',
    // The links come first, where the preview shows them at once; typing changes an address.
    make: () =>
      `see [ref1], [ref2] and [${ANCHOR}]\n\n` +
      filled((i) => `[ref${i}]: https://example.com/${i}`, MB, '\n', `[${ANCHOR}]: https://example.com/${ANCHOR}`),
  },
  { name: 'runs of mixed emphasis markers', make: () => filled((i) => ['*a', '_b', '**c', '__d', '*', '_', '*_'][i % 7], 300_000, ' ') },
  { name: '1 MB single line', make: () => filled((i) => `word${i % 100}`, MB, ' ') },
];
