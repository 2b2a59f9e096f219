// The preview (markdown-it) and the rich-text editor (remark) read the same Markdown alike: for
// each construct, what each shows is compared as the same short list of features.
import type { Ctx } from '@milkdown/ctx';
import type { Node } from '@milkdown/prose/model';
import { beforeAll, describe, expect, it } from 'vitest';
import { createMarkdownRenderer } from '../../../ui/markdown/renderer';
import { buildMilkdownEditor, readDocument } from '../../../ui/wysiwyg/surface';

let ctx: Ctx;
const renderer = createMarkdownRenderer();

beforeAll(async () => {
  document.body.innerHTML = '<div id="milkdown"></div>';
  ({ ctx } = (await buildMilkdownEditor({ onChange: () => undefined, editable: () => true })).editor);
});

/** What the preview shows: formulas (display ones marked), bold, italic, struck text, boxes, links, headings. */
function previewFeatures(text: string): string[] {
  const holder = document.createElement('div');
  holder.innerHTML = renderer.render(text);
  const features: string[] = [];
  for (const element of holder.querySelectorAll('*')) {
    const tag = element.tagName.toLowerCase();
    if (element.classList.contains('katex-block')) features.push(`display formula`);
    else if (element.classList.contains('katex') && !element.closest('.katex-block') && !element.parentElement?.closest('.katex')) features.push('formula');
    else if (tag === 'strong' || tag === 'em' || tag === 's' || tag === 'del') features.push(`${tag === 's' ? 'del' : tag} ${element.textContent}`);
    else if (element.matches('sup.footnote-ref')) features.push(`footnote ${element.getAttribute('data-label')}`);
    else if (element.matches('dl.footnote-definition')) features.push(`footnote definition ${element.getAttribute('data-label')}`);
    else if (tag === 'input') features.push(`box ${(element as HTMLInputElement).checked ? 'ticked' : 'open'}`);
    else if (tag === 'a' && !element.closest('sup.footnote-ref')) features.push(`link ${element.getAttribute('href')}`);
    else if (/^h[1-6]$/.test(tag)) features.push(`heading ${element.textContent}`);
  }
  return features;
}

const MARKS: Record<string, string> = { strong: 'strong', emphasis: 'em', strike_through: 'del' };

/** The same features of the editor's document. */
function editorFeatures(text: string): string[] {
  const features: string[] = [];
  const visit = (node: Node) => {
    if (node.type.name === 'math_block') features.push('display formula');
    else if (node.type.name === 'math_inline') features.push('formula');
    else if (node.type.name === 'heading') features.push(`heading ${node.textContent}`);
    else if (node.type.name === 'footnote_definition') features.push(`footnote definition ${node.attrs.label}`);
    else if (node.type.name === 'list_item' && node.attrs.checked !== null && node.attrs.checked !== undefined) features.push(`box ${node.attrs.checked ? 'ticked' : 'open'}`);
    // Marks over runs of text: one feature per run.
    let run: { name: string; text: string } | null = null;
    const flush = () => {
      if (run) features.push(run.name.startsWith('link ') ? run.name : `${run.name} ${run.text}`);
      run = null;
    };
    node.forEach((child) => {
      if (!child.isInline) return flush();
      const names = child.marks.map((mark) => (mark.type.name === 'link' ? `link ${mark.attrs.href}` : MARKS[mark.type.name])).filter(Boolean);
      const name = names.join('+');
      if (run && run.name === name) run.text += child.textContent;
      else {
        flush();
        if (name) run = { name, text: child.textContent };
      }
      if (child.type.name === 'footnote_reference') {
        flush();
        features.push(`footnote ${child.attrs.label}`);
      }
      if (child.type.name === 'math_inline') {
        flush();
        features.push('formula');
      }
    });
    flush();
    node.forEach((child) => child.isBlock && visit(child));
  };
  visit(readDocument(ctx, text).doc);
  return features;
}

describe('one dialect', () => {
  it.each<[string, string, string[]]>([
    ['bold after Chinese punctuation', '**重要：**注意', ['strong 重要：']],
    ['bold around brackets between Chinese', '中文**（括号）**中文', ['strong （括号）']],
    ['bold around quotes', '他说**“好”**然后', ['strong “好”']],
    ['italic around quotes', '这是*“斜体”*字', ['em “斜体”']],
    ['one tilde is plain text', '~a~ and ~~b~~', ['del b']],
    ['three tildes are plain text too', 'x ~~~not~~~ y', []],
    ['task boxes', '- [ ] open\n- [x] done', ['box open', 'box ticked']],
    ['a www address', 'see www.example.com now', ['link http://www.example.com']],
    ['a dollar sign that is not a formula', 'Run $PATH then $x$ ok.', ['formula']],
    ['prices', 'It costs $5 and $10.', []],
    ['a closing sign before a digit', '$a$1 and $b$', ['formula']],
    ['an escaped sign inside', '$a\\$b$ end', ['formula']],
    ['a one-line display formula', '$$x^2$$', ['display formula']],
    ['a display formula of lines', '$$\nx^2\n$$', ['display formula']],
    ['a double-dollar formula inside a line', 'see $$x$$ here', ['formula']],
    ['a formula line that goes on leaves what follows alone', '$$E=mc^2$$ and text\n\n# After\n\n**b**', ['formula', 'heading After', 'strong b']],
    ['footnotes', 'A claim[^1] and another[^note].\n\n[^1]: The **source**.\n\n[^note]: More.', ['footnote 1', 'footnote note', 'footnote definition 1', 'strong source', 'footnote definition note']],
    ['a link around a formula', '[$x$](https://e.com) end', ['link https://e.com', 'formula']],
  ])('%s', (_, text, expected) => {
    expect(previewFeatures(text), 'preview').toEqual(expected);
    expect(editorFeatures(text), 'rich text').toEqual(expected);
  });
});

describe('footnotes in the preview, whose blocks are drawn each from its own lines', () => {
  it('reads a reference whose definition is in another block, and never as a link', () => {
    const text = 'A claim[^1] and [^1][x].\n\n[^1]: The source.\n\n[x]: https://e.com';
    const { definitions } = renderer.outlineBlocks(text);
    const references = Object.fromEntries(definitions.map((definition) => [definition.label, definition.reference]));
    const paragraph = renderer.parseBlocks('A claim[^1] and [^1][x].\n', undefined, references);
    const holder = document.createElement('div');
    holder.innerHTML = paragraph.html(0);
    expect([...holder.querySelectorAll('sup.footnote-ref')].map((sup) => sup.getAttribute('data-label'))).toEqual(['1']);
    expect([...holder.querySelectorAll('a:not(sup a)')].map((a) => [a.textContent, a.getAttribute('href')])).toEqual([['^1', 'https://e.com']]);
    // Without its definition, the reference is text.
    holder.innerHTML = renderer.parseBlocks('A claim[^2].\n', undefined, references).html(0);
    expect(holder.querySelector('sup')).toBeNull();
  });
});
