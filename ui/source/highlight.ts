// The source pane's colours: each line's Markdown constructs as classed spans, found by ordered
// rule tables applied line by line, not by a Markdown parse. A span covers the whole construct,
// markers and addresses included.

export function escapeHtml(text: string): string {
  return text.replace(/&/g, '&amp;').replace(/</g, '&lt;').replace(/>/g, '&gt;');
}

/** A coloured stretch of one line, in code units of the line. */
export interface Span {
  from: number;
  to: number;
  className: string;
}

interface InlineRule {
  className: string;
  pattern: RegExp;
  /** Group 1 is the character in front of the construct and stays outside the span. */
  leadingGroup?: boolean;
  /** Classes whose spans a match of this rule may not touch at all. */
  avoids?: readonly string[];
}

// Applied in this order; each later rule also acts inside the spans of earlier ones. The rules
// see the raw line: none of their classes can match inside "&amp;", "&lt;" or "&gt;" differently
// from the character they stand for, so escaping first or last gives the same spans.
const inlineRules: readonly InlineRule[] = [
  { className: 'md-inline-code', pattern: /`([^`]+)`/g },
  { className: 'md-bold', pattern: /\*\*([^*]+)\*\*/g },
  { className: 'md-italic', pattern: /(^|[^*\w])\*([^*\s][^*]*)\*/g, leadingGroup: true },
  { className: 'md-strike', pattern: /~~([^~]+)~~/g },
  { className: 'md-img', pattern: /!\[([^\]]*)\]\(([^)\s]*)\)/g },
  // An image's bracket is never also a link.
  { className: 'md-link', pattern: /\[([^\]]+)\]\(([^)\s]*)\)/g, avoids: ['md-img'] },
];

function crosses(a: Span, from: number, to: number): boolean {
  const disjoint = to <= a.from || from >= a.to;
  const inside = from >= a.from && to <= a.to;
  const encloses = from <= a.from && to >= a.to;
  return !(disjoint || inside || encloses);
}

function overlaps(a: Span, from: number, to: number): boolean {
  return from < a.to && to > a.from;
}

/**
 * Inline constructs are coloured within this many characters of a line's inline text: each match
 * is checked against the spans found before it, which grows with the square of a line's length.
 */
export const INLINE_COLOUR_LIMIT = 10_000;

/** The inline spans of a piece of text, shifted by `offset`, appended to `out`. */
function addInlineSpans(whole: string, offset: number, out: Span[]): void {
  const text = whole.length > INLINE_COLOUR_LIMIT ? whole.slice(0, INLINE_COLOUR_LIMIT) : whole;
  const spans: Span[] = [];
  for (const rule of inlineRules) {
    const found: Span[] = [];
    const pattern = rule.pattern;
    pattern.lastIndex = 0;
    let match: RegExpExecArray | null;
    while ((match = pattern.exec(text)) !== null) {
      const from = match.index + (rule.leadingGroup ? match[1].length : 0);
      const to = match.index + match[0].length;
      const rejected =
        spans.some((s) => crosses(s, from, to)) ||
        (rule.avoids !== undefined && spans.some((s) => rule.avoids!.includes(s.className) && overlaps(s, from, to)));
      if (rejected) {
        // Look for another match that starts further on, as if this one were not there.
        pattern.lastIndex = match.index + 1;
        continue;
      }
      found.push({ from, to, className: rule.className });
    }
    spans.push(...found);
  }
  for (const span of spans) out.push({ from: span.from + offset, to: span.to + offset, className: span.className });
}

export function inlineSpans(text: string): Span[] {
  const out: Span[] = [];
  addInlineSpans(text, 0, out);
  return out;
}

interface BlockRule {
  pattern: RegExp;
  spans(match: RegExpMatchArray, line: string, out: Span[]): void;
}

/** A marker span over groups 1 and 2, then the inline spans of group 4 after group 3's white space. */
function listItem(m: RegExpMatchArray, _line: string, out: Span[]): void {
  const marker = m[1].length + m[2].length;
  out.push({ from: 0, to: marker, className: 'md-list-marker' });
  addInlineSpans(m[4], marker + m[3].length, out);
}

// The first rule that matches decides. The white space after a block marker stays as written.
const blockRules: readonly BlockRule[] = [
  {
    pattern: /^\s*(?:---+|\*\*\*+|___+)\s*$/,
    spans: (_m, line, out) => out.push({ from: 0, to: line.length, className: 'md-hr' }),
  },
  {
    pattern: /^(#{1,6})(\s+)(.+)$/,
    spans: (m, line, out) => {
      const text = m[1].length + m[2].length;
      out.push({ from: 0, to: m[1].length, className: 'md-heading' });
      out.push({ from: text, to: line.length, className: 'md-heading-text' });
      addInlineSpans(m[3], text, out);
    },
  },
  {
    pattern: /^(>\s?)(.*)$/,
    spans: (m, line, out) => {
      out.push({ from: 0, to: m[1].length, className: 'md-quote-marker' });
      out.push({ from: m[1].length, to: line.length, className: 'md-quote' });
      addInlineSpans(m[2], m[1].length, out);
    },
  },
  // Task item: the box is not coloured on its own, it is part of the inline text.
  { pattern: /^(\s*)([-*+])(\s+)(\[[ xX]\]\s+.*)$/, spans: listItem },
  { pattern: /^(\s*)([-*+])(\s+)(.*)$/, spans: listItem },
  { pattern: /^(\s*)(\d+\.)(\s+)(.*)$/, spans: listItem },
];

const FENCE = /^\s*```/;

/** A fence line opens a code block, or closes the one that is open. */
export function isFenceLine(line: string): boolean {
  return FENCE.test(line);
}

/** The spans of one line, given whether a code fence is open where it starts; outer spans first. */
export function lineSpans(line: string, inFence: boolean): Span[] {
  if (isFenceLine(line)) return [{ from: 0, to: line.length, className: 'md-code-fence' }];
  if (inFence) return [{ from: 0, to: line.length, className: 'md-code-block' }];
  const out: Span[] = [];
  for (const rule of blockRules) {
    const match = line.match(rule.pattern);
    if (match) {
      rule.spans(match, line, out);
      return out;
    }
  }
  addInlineSpans(line, 0, out);
  return out;
}

/** Properly nested spans over `text` as escaped markup. */
export function spansMarkup(text: string, spans: readonly Span[]): string {
  const order = new Map(spans.map((span, i) => [span, i]));
  const sorted = [...spans].sort((a, b) => a.from - b.from || b.to - a.to || order.get(a)! - order.get(b)!);
  let out = '';
  let pos = 0;
  const open: Span[] = [];
  const closeUpTo = (limit: number) => {
    while (open.length > 0 && open[open.length - 1].to <= limit) {
      const top = open.pop()!;
      out += escapeHtml(text.slice(pos, top.to)) + '</span>';
      pos = top.to;
    }
  };
  for (const span of sorted) {
    closeUpTo(span.from);
    out += escapeHtml(text.slice(pos, span.from)) + `<span class="${span.className}">`;
    pos = span.from;
    open.push(span);
  }
  closeUpTo(Infinity);
  return out + escapeHtml(text.slice(pos));
}

/** The inline markup of a piece of text. */
export function highlightInline(text: string): string {
  return spansMarkup(text, inlineSpans(text));
}

/** The markup of one line outside a code fence. */
export function highlightLine(line: string): string {
  return spansMarkup(line, lineSpans(line, false));
}

/** The markup of one line, given whether a code fence is open where it starts. */
export function colourLine(line: string, inFence: boolean): string {
  return spansMarkup(line, lineSpans(line, inFence));
}

/** Every line's markup joined by LF, the fence state carried from the top. */
export function highlightSource(text: string): string {
  let inFence = false;
  return text
    .split('\n')
    .map((line) => {
      const markup = colourLine(line, inFence);
      if (isFenceLine(line)) inFence = !inFence;
      return markup;
    })
    .join('\n');
}
