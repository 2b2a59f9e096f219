// The overlay's markup: each source line again, with Markdown constructs wrapped in coloured
// spans. A line-by-line colouring by ordered rule tables, not a Markdown parse.
//
// Inline spans hold the whole construct, markers and addresses included, so the overlay shows
// exactly the characters of the text area on top of it and its glyphs stay under the caret.

export function escapeHtml(text: string): string {
  return text.replace(/&/g, '&amp;').replace(/</g, '&lt;').replace(/>/g, '&gt;');
}

interface InlineRule {
  className: string;
  pattern: RegExp;
  /** Group 1 is the character in front of the construct and stays outside the span. */
  leadingGroup?: boolean;
  /** Classes whose spans a match of this rule may not touch at all. */
  avoids?: readonly string[];
}

// Applied in this order; each later rule also acts inside the spans of earlier ones.
const inlineRules: readonly InlineRule[] = [
  { className: 'md-inline-code', pattern: /`([^`]+)`/g },
  { className: 'md-bold', pattern: /\*\*([^*]+)\*\*/g },
  { className: 'md-italic', pattern: /(^|[^*\w])\*([^*\s][^*]*)\*/g, leadingGroup: true },
  { className: 'md-strike', pattern: /~~([^~]+)~~/g },
  { className: 'md-img', pattern: /!\[([^\]]*)\]\(([^)\s]*)\)/g },
  // An image's bracket is never also a link.
  { className: 'md-link', pattern: /\[([^\]]+)\]\(([^)\s]*)\)/g, avoids: ['md-img'] },
];

interface Span {
  start: number;
  end: number;
  className: string;
  order: number;
}

function crosses(a: Span, start: number, end: number): boolean {
  const disjoint = end <= a.start || start >= a.end;
  const inside = start >= a.start && end <= a.end;
  const encloses = start <= a.start && end >= a.end;
  return !(disjoint || inside || encloses);
}

function overlaps(a: Span, start: number, end: number): boolean {
  return start < a.end && end > a.start;
}

/** Nested spans over `text` as markup; spans must nest properly. */
function wrapSpans(text: string, spans: Span[]): string {
  spans.sort((a, b) => a.start - b.start || b.end - a.end || a.order - b.order);
  let out = '';
  let pos = 0;
  const open: Span[] = [];
  const closeUpTo = (limit: number) => {
    while (open.length > 0 && open[open.length - 1].end <= limit) {
      const top = open.pop()!;
      out += text.slice(pos, top.end) + '</span>';
      pos = top.end;
    }
  };
  for (const span of spans) {
    closeUpTo(span.start);
    out += text.slice(pos, span.start) + `<span class="${span.className}">`;
    pos = span.start;
    open.push(span);
  }
  closeUpTo(Infinity);
  return out + text.slice(pos);
}

/** The inline markup of a piece of text (escaped first; the rules see the entities). */
export function highlightInline(text: string): string {
  const escaped = escapeHtml(text);
  const spans: Span[] = [];
  inlineRules.forEach((rule, order) => {
    const found: Span[] = [];
    const pattern = new RegExp(rule.pattern.source, 'g');
    let match: RegExpExecArray | null;
    while ((match = pattern.exec(escaped)) !== null) {
      const start = match.index + (rule.leadingGroup ? match[1].length : 0);
      const end = match.index + match[0].length;
      const rejected =
        spans.some((s) => crosses(s, start, end)) ||
        (rule.avoids !== undefined &&
          spans.some((s) => rule.avoids!.includes(s.className) && overlaps(s, start, end)));
      if (rejected) {
        // Look for another match that starts further on, as if this one were not there.
        pattern.lastIndex = match.index + 1;
        continue;
      }
      found.push({ start, end, className: rule.className, order });
    }
    spans.push(...found);
  });
  return spans.length === 0 ? escaped : wrapSpans(escaped, spans);
}

function span(className: string, inner: string): string {
  return `<span class="${className}">${inner}</span>`;
}

interface BlockRule {
  pattern: RegExp;
  markup(match: RegExpMatchArray, line: string): string;
}

// The first rule that matches decides. The white space after a block marker is kept as it is
// written: squeezing it would shift every later glyph away from the caret.
const blockRules: readonly BlockRule[] = [
  {
    pattern: /^\s*(?:---+|\*\*\*+|___+)\s*$/,
    markup: (_m, line) => span('md-hr', escapeHtml(line)),
  },
  {
    pattern: /^(#{1,6})(\s+)(.+)$/,
    markup: (m) => span('md-heading', escapeHtml(m[1])) + escapeHtml(m[2]) + span('md-heading-text', highlightInline(m[3])),
  },
  {
    pattern: /^(>\s?)(.*)$/,
    markup: (m) => span('md-quote-marker', escapeHtml(m[1])) + span('md-quote', highlightInline(m[2])),
  },
  {
    // Task item: the box is not coloured on its own, it is part of the inline text.
    pattern: /^(\s*)([-*+])(\s+)(\[[ xX]\]\s+.*)$/,
    markup: (m) => span('md-list-marker', escapeHtml(m[1] + m[2])) + escapeHtml(m[3]) + highlightInline(m[4]),
  },
  {
    pattern: /^(\s*)([-*+])(\s+)(.*)$/,
    markup: (m) => span('md-list-marker', escapeHtml(m[1] + m[2])) + escapeHtml(m[3]) + highlightInline(m[4]),
  },
  {
    pattern: /^(\s*)(\d+\.)(\s+)(.*)$/,
    markup: (m) => span('md-list-marker', escapeHtml(m[1] + m[2])) + escapeHtml(m[3]) + highlightInline(m[4]),
  },
];

/** The markup of one line outside a code fence. */
export function highlightLine(line: string): string {
  for (const rule of blockRules) {
    const match = line.match(rule.pattern);
    if (match) return rule.markup(match, line);
  }
  return highlightInline(line);
}

const FENCE = /^\s*```/;

/** A fence line opens a code block, or closes the one that is open. */
export function isFenceLine(line: string): boolean {
  return FENCE.test(line);
}

/** The markup of one line, given whether a code fence is open where it starts. */
export function colourLine(line: string, inFence: boolean): string {
  if (isFenceLine(line)) return span('md-code-fence', escapeHtml(line));
  return inFence ? span('md-code-block', escapeHtml(line)) : highlightLine(line);
}

/** The whole overlay: one markup line per source line, joined by LF. */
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
