import { describe, expect, it } from 'vitest';
import {
  escapeHtml,
  highlightInline,
  highlightLine,
  highlightSource,
  INLINE_COLOUR_LIMIT,
  lineSpans,
} from '../../../ui/source/highlight';

const s = (cls: string, inner: string) => `<span class="${cls}">${inner}</span>`;
const marker = (m: string) => s('md-list-marker', m);

/** The text the markup shows: tags removed, entities back to characters. */
function shownText(markup: string): string {
  const el = document.createElement('pre');
  el.innerHTML = markup;
  return el.textContent ?? '';
}

describe('escapeHtml', () => {
  it('escapes &, < and > and leaves quotes alone', () => {
    expect(escapeHtml(`a&b<c>d"e'`)).toBe(`a&amp;b&lt;c&gt;d"e'`);
    expect(escapeHtml('&lt;')).toBe('&amp;lt;');
  });
});

describe('block rules', () => {
  it.each([
    ['---', s('md-hr', '---')],
    ['***', s('md-hr', '***')],
    ['___', s('md-hr', '___')],
    ['  -----  ', s('md-hr', '  -----  ')],
    ['- - -', `${marker('-')} - -`],
    ['# Title', `${s('md-heading', '#')} ${s('md-heading-text', 'Title')}`],
    // The white space after a marker stays as written.
    ['##\t\t  Title', `${s('md-heading', '##')}\t\t  ${s('md-heading-text', 'Title')}`],
    ['###### six', `${s('md-heading', '######')} ${s('md-heading-text', 'six')}`],
    ['####### seven', '####### seven'],
    ['#nospace', '#nospace'],
    ['#', '#'],
    ['> q', s('md-quote-marker', '&gt; ') + s('md-quote', 'q')],
    ['>q', s('md-quote-marker', '&gt;') + s('md-quote', 'q')],
    ['>  q', s('md-quote-marker', '&gt; ') + s('md-quote', ' q')],
    ['>', s('md-quote-marker', '&gt;') + s('md-quote', '')],
    [' > indented', ' &gt; indented'],
    ['> - in quote', s('md-quote-marker', '&gt; ') + s('md-quote', '- in quote')],
    ['- [ ] task', `${marker('-')} [ ] task`],
    ['  * [x] done', `${marker('  *')} [x] done`],
    ['+ [X]  big', `${marker('+')} [X]  big`],
    ['- item', `${marker('-')} item`],
    ['+    wide', `${marker('+')}    wide`],
    ['    * deep', `${marker('    *')} deep`],
    ['-item', '-item'],
    ['1. one', `${marker('1.')} one`],
    ['  12.\tdozen', `${marker('  12.')}\tdozen`],
    ['1) one', '1) one'],
    ['plain text', 'plain text'],
  ])('%j', (line, markup) => {
    expect(highlightLine(line)).toBe(markup);
  });

  it('applies the inline rules inside headings, quotations and list items', () => {
    expect(highlightLine('## a **b**')).toBe(`${s('md-heading', '##')} ${s('md-heading-text', `a ${s('md-bold', '**b**')}`)}`);
    expect(highlightLine('> `c`')).toBe(s('md-quote-marker', '&gt; ') + s('md-quote', s('md-inline-code', '`c`')));
    expect(highlightLine('1. [l](u)')).toBe(`${marker('1.')} ${s('md-link', '[l](u)')}`);
  });
});

describe('inline rules', () => {
  it.each([
    ['`code`', s('md-inline-code', '`code`')],
    ['``', '``'],
    ['**bold**', s('md-bold', '**bold**')],
    ['*it*', s('md-italic', '*it*')],
    ['a *it* b', `a ${s('md-italic', '*it*')} b`],
    ['(*it*)', `(${s('md-italic', '*it*')})`],
    ['a*it*', 'a*it*'],
    ['1*it*', '1*it*'],
    ['_*it*', '_*it*'],
    ['a * b*', 'a * b*'],
    ['~~gone~~', s('md-strike', '~~gone~~')],
    ['![alt](a.png)', s('md-img', '![alt](a.png)')],
    ['![](a.png)', s('md-img', '![](a.png)')],
    ['![a](b c.png)', '![a](b c.png)'],
    ['[text](https://x.y)', s('md-link', '[text](https://x.y)')],
    ['[](u)', '[](u)'],
    ['[![i](p.png)](u)', `[${s('md-img', '![i](p.png)')}](u)`],
  ])('%j', (text, markup) => {
    expect(highlightInline(text)).toBe(markup);
  });

  it('lets later rules act inside earlier spans', () => {
    expect(highlightInline('`**b**`')).toBe(s('md-inline-code', '`' + s('md-bold', '**b**') + '`'));
    expect(highlightInline('**`c`**')).toBe(s('md-bold', '**' + s('md-inline-code', '`c`') + '**'));
    expect(highlightInline('[`x`](u)')).toBe(s('md-link', '[' + s('md-inline-code', '`x`') + '](u)'));
    expect(highlightInline('~~`x` [l](u)~~')).toBe(
      s('md-strike', `~~${s('md-inline-code', '`x`')} ${s('md-link', '[l](u)')}~~`),
    );
  });

  it('never lets a later match break an earlier span', () => {
    expect(highlightInline('`a**b` c**')).toBe(`${s('md-inline-code', '`a**b`')} c**`);
    expect(highlightInline('~~a `b~~ c`')).toBe(`~~a ${s('md-inline-code', '`b~~ c`')}`);
    expect(highlightInline('[a `b](c) d`')).toBe(`[a ${s('md-inline-code', '`b](c) d`')}`);
    // Matches that would cross the code span are passed over; a later one still counts.
    expect(highlightInline('**a `b** c` **d**')).toBe(`**a ${s('md-inline-code', '`b** c`')} ${s('md-bold', '**d**')}`);
  });

  it('treats &, < and > as their entities and never as markup', () => {
    expect(highlightInline('a < b && c > d')).toBe('a &lt; b &amp;&amp; c &gt; d');
    expect(highlightInline('<b>x</b>')).toBe('&lt;b&gt;x&lt;/b&gt;');
    expect(highlightInline('**<i>**')).toBe(s('md-bold', '**&lt;i&gt;**'));
    expect(highlightInline('[a](x&y)')).toBe(s('md-link', '[a](x&amp;y)'));
  });
});

describe('colours of a whole text', () => {
  it.each([
    ['', ''],
    ['word\n', 'word\n'],
    ['a\n\nb', 'a\n\nb'],
  ])('keeps one markup line per source line: %j', (text, markup) => {
    expect(highlightSource(text)).toBe(markup);
  });

  it('colours fenced lines as code, whatever they look like', () => {
    const text = ['```js', '# not a heading', '**not bold**', '```', '# heading'].join('\n');
    expect(highlightSource(text).split('\n')).toEqual([
      s('md-code-fence', '```js'),
      s('md-code-block', '# not a heading'),
      s('md-code-block', '**not bold**'),
      s('md-code-fence', '```'),
      `${s('md-heading', '#')} ${s('md-heading-text', 'heading')}`,
    ]);
  });

  it('toggles on indented fences and leaves an unclosed fence open to the end', () => {
    const text = ['  ```', 'a < b', '````', 'after', '```python', 'x', 'y'].join('\n');
    expect(highlightSource(text).split('\n')).toEqual([
      s('md-code-fence', '  ```'),
      s('md-code-block', 'a &lt; b'),
      s('md-code-fence', '````'),
      'after',
      s('md-code-fence', '```python'),
      s('md-code-block', 'x'),
      s('md-code-block', 'y'),
    ]);
  });

  it('shows exactly the characters of the source', () => {
    const lines = [
      'Some **bold**, `code`, a [link](https://e.x/a?b=1&c=2) and ![pic](C:/p/a.png) ~~x~~ *i*.',
      '> quote with <tag> & **bold**',
      '- [ ] task with `code`',
      '12. item [a](b) ![c](d)',
      '# heading with ![i](p.png) and [l](u)',
      '`a**b` c** [x `y](z)`',
      '中文 **加粗** 和 `代码`',
    ];
    const text = lines.join('\n');
    expect(shownText(highlightSource(text))).toBe(text);
  });
});

describe('an enormous line', () => {
  // Many constructs on one line: checking each match against the spans before it grows with the
  // square of the line's length, so only the start of such a line gets inline colours.
  const filler = '`a` **b** '.repeat(Math.ceil((INLINE_COLOUR_LIMIT * 3) / 10));
  const classesAt = (line: string, at: number) =>
    lineSpans(line, false)
      .filter((span) => span.from <= at && at < span.to)
      .map((span) => span.className)
      .sort();

  it.each([
    ['a paragraph', '', []],
    ['a heading', '# ', ['md-heading-text']],
    ['a quotation', '> ', ['md-quote']],
    ['a list item', '- ', []],
  ])('in %s keeps its block colour to the end and inline colours up to the limit', (_name, prefix, block) => {
    const line = `${prefix}**first** ${filler}**last**`;
    expect(classesAt(line, prefix.length + 2)).toEqual([...block, 'md-bold'].sort());
    expect(classesAt(line, line.length - 3)).toEqual(block);
    // The spans within the limit are those of the line cut there.
    const cut = line.slice(0, INLINE_COLOUR_LIMIT / 2);
    const early = (spans: ReturnType<typeof lineSpans>) => spans.filter((span) => span.to <= cut.length - 20);
    expect(early(lineSpans(line, false)).filter((span) => !block.includes(span.className))).toEqual(
      early(lineSpans(cut, false)).filter((span) => !block.includes(span.className)),
    );
  });

  it('shows exactly the characters of the source', () => {
    const line = `${filler}<tag> & **x**`;
    // Too long for the document parser to read in good time; the markup has only spans and entities.
    const text = highlightLine(line)
      .replace(/<\/?span[^>]*>/g, '')
      .replace(/&lt;/g, '<')
      .replace(/&gt;/g, '>')
      .replace(/&amp;/g, '&');
    expect(text).toBe(line);
  });
});
