// One Markdown in the real program: each construct shows alike in the preview and in the
// rich-text editor, and a character typed in the rich-text editor changes nothing but its block.
import { By, Key } from 'selenium-webdriver';
import { beforeAll, describe, expect, it } from 'vitest';
import { withApp } from './app';
import { chooseMode, frames, richTextReady, sourceText } from './page';

// The report comes 200 ms after the last change; a busy machine has been seen to take seconds.
const REPORT_WAIT_MS = 10_000;

/**
 * The features of what a surface shows, in document order: formulas (display ones apart), bold,
 * italic and struck text, task boxes, links, footnotes, headings. Each surface marks them its own way.
 */
const FEATURES = `
const [kind] = arguments;
const root = kind === 'preview' ? document.getElementById('preview') : document.querySelector('#milkdown .ProseMirror');
const out = [];
// Text outside formulas, which each surface draws with KaTeX alike.
const text = (el) => { const copy = el.cloneNode(true); copy.querySelectorAll('.katex').forEach((k) => k.remove()); return copy.textContent; };
for (const el of root.querySelectorAll('*')) {
  const tag = el.tagName.toLowerCase();
  if (kind === 'preview') {
    if (el.classList.contains('katex-block')) out.push('display formula');
    else if (el.classList.contains('katex') && !el.closest('.katex-block') && !el.parentElement.closest('.katex')) out.push('formula');
    else if (el.matches('sup.footnote-ref')) out.push('footnote ' + el.dataset.label);
    else if (el.matches('dl.footnote-definition')) out.push('footnote definition ' + el.dataset.label);
    else if (el.matches('input.task-list-item-checkbox')) out.push('box ' + (el.checked ? 'ticked' : 'open'));
    else if (tag === 'a' && !el.closest('sup')) out.push('link ' + el.getAttribute('href'));
    else if (['strong', 'em', 's', 'del'].includes(tag)) out.push((tag === 's' ? 'del' : tag) + ' ' + text(el));
    else if (/^h[1-6]$/.test(tag)) out.push('heading ' + text(el));
  } else {
    if (el.matches('[data-type=math_block]')) out.push('display formula');
    else if (el.matches('[data-type=math_inline]')) out.push('formula');
    else if (el.matches('sup[data-type=footnote_reference]')) out.push('footnote ' + el.dataset.label);
    else if (el.matches('dl[data-type=footnote_definition]')) out.push('footnote definition ' + el.dataset.label);
    else if (el.matches('li[data-item-type=task]')) out.push('box ' + (el.dataset.checked === 'true' ? 'ticked' : 'open'));
    else if (tag === 'a') out.push('link ' + el.getAttribute('href'));
    else if (['strong', 'em', 's', 'del'].includes(tag)) out.push((tag === 's' ? 'del' : tag) + ' ' + text(el));
    else if (/^h[1-6]$/.test(tag)) out.push('heading ' + text(el));
  }
}
return out;`;

describe('one Markdown in the preview and the rich-text editor', () => {
  const app = withApp();

  const js = <T>(script: string, ...args: unknown[]) => app.driver.executeScript<T>(script, ...args);

  beforeAll(async () => {
    await richTextReady(app.driver);
  });

  it.each<[string, string, string[]]>([
    ['bold and italic beside Chinese punctuation', '**重要：**注意，中文**（括号）**中文，他说**“好”**然后，这是*“斜体”*字。', ['strong 重要：', 'strong （括号）', 'strong “好”', 'em “斜体”']],
    ['tildes', '~a~ stays, ~~b~~ is struck, ~~~c~~~ stays.', ['del b']],
    ['task boxes', '- [ ] 待办\n- [x] 完成', ['box open', 'box ticked']],
    ['footnotes', '正文[^1]。\n\n[^1]: 脚注的**来源**。', ['footnote 1', 'footnote definition 1', 'strong 来源']],
    ['a www address', '见 www.example.com 。', ['link http://www.example.com']],
    ['dollar signs', 'Run $PATH then $x$ ok; it costs $5 and $10.', ['formula']],
    ['a one-line display formula and one of lines', '$$x^2$$\n\n$$\ny^2\n$$', ['display formula', 'display formula']],
    ['a formula line that goes on', '$$E=mc^2$$ and text\n\n# 之后\n\n**粗体**', ['formula', 'heading 之后', 'strong 粗体']],
    ['a link and bold around formulas', '[$x$](https://e.com) and **$y$**', ['link https://e.com', 'formula', 'strong ', 'formula']],
  ])('%s', async (_, text, expected) => {
    await chooseMode(app.driver, 'split');
    await js('window.velumenSource.edit(arguments[0])', text);
    await frames(app.driver, 2);
    expect(await js<string[]>(FEATURES, 'preview'), 'preview').toEqual(expected);
    await chooseMode(app.driver, 'wysiwyg');
    await frames(app.driver, 2);
    expect(await js<string[]>(FEATURES, 'wysiwyg'), 'rich text').toEqual(expected);
    await chooseMode(app.driver, 'split');
  });

  it('changes only the block typed in, however the rest is written', async () => {
    const text = [
      'Title',
      '=====',
      '',
      'First paragraph with a [reference][r] and __strong__ words.',
      '* star bullet',
      '+ plus bullet',
      '',
      '~~~js',
      'let x = 1;',
      '~~~',
      '',
      '    indented code',
      '',
      '| a | b |',
      '|:--|--:|',
      '| 1 | 2 |',
      '',
      'Escapes \\* and entities &amp; and a hard break\\',
      'next line.',
      '',
      '[r]: https://example.com "Title"',
      '[unused]: https://example.org',
    ].join('\n');
    await chooseMode(app.driver, 'split');
    await js('window.velumenSource.edit(arguments[0])', text);
    await chooseMode(app.driver, 'wysiwyg');
    const paragraph = await app.driver.findElement(By.xpath(`//div[@id='milkdown']//p[starts-with(., 'First paragraph')]`));
    await paragraph.click();
    await app.driver.actions().sendKeys(Key.END).sendKeys('字').perform();
    await app.driver.wait(async () => (await sourceText(app.driver)).includes('words.字'), REPORT_WAIT_MS, 'the typing reaches the Markdown');
    expect(await sourceText(app.driver)).toBe(text.replace('words.', 'words.字'));
    await chooseMode(app.driver, 'split');
  });
});

describe('code in colour', () => {
  const app = withApp();
  const js = <T>(script: string, ...args: unknown[]) => app.driver.executeScript<T>(script, ...args);

  beforeAll(async () => {
    await richTextReady(app.driver);
  });

  /** The keyword and the comment of the code in `root`, with their colours and that of the plain code. */
  const COLOURED = `
const root = document.querySelector(arguments[0]);
const colour = (el) => el && getComputedStyle(el).color;
const keyword = root.querySelector('.hljs-keyword');
// A comment may be drawn in several pieces (its Chinese kept out of the spelling checker).
const comments = [...root.querySelectorAll('.hljs-comment')].filter((el) => !el.parentElement.closest('.hljs-comment'));
const comment = comments[0];
const plain = keyword && keyword.parentElement;
return { keyword: keyword && keyword.textContent, comment: comments.map((el) => el.textContent).join(''),
         keywordColour: colour(keyword), commentColour: colour(comment), plainColour: colour(plain) };`;

  it('colours a fenced block by its language in the source pane, the preview and the rich-text editor', async () => {
    await chooseMode(app.driver, 'split');
    await js('window.velumenSource.edit(arguments[0])', '文字\n\n```js\nconst x = 1; // 说明\n```\n');
    await frames(app.driver, 2);
    const inSource = await js<Record<string, string>>(COLOURED, '#source-pane .cm-content');
    const inPreview = await js<Record<string, string>>(COLOURED, '#preview pre');
    await chooseMode(app.driver, 'wysiwyg');
    await frames(app.driver, 2);
    const inEditor = await js<Record<string, string>>(COLOURED, '#milkdown pre');
    await chooseMode(app.driver, 'split');
    for (const [where, found] of Object.entries({ source: inSource, preview: inPreview, editor: inEditor })) {
      expect(found.keyword, where).toBe('const');
      expect(found.comment, where).toBe('// 说明');
      expect(found.keywordColour, where).not.toBe(found.plainColour);
      expect(found.commentColour, where).not.toBe(found.keywordColour);
    }
    // The preview and the editor draw code alike.
    expect(inEditor.keywordColour).toBe(inPreview.keywordColour);
  });

  it('colours a code block of the rich-text editor once it is drawn, far down a long document', async () => {
    await chooseMode(app.driver, 'split');
    const paragraphs = Array.from({ length: 600 }, (_, i) => `第 ${i} 段，写满一行的文字。`).join('\n\n');
    await js('window.velumenSource.edit(arguments[0])', `${paragraphs}\n\n\`\`\`js\nconst x = 1; // 说明\n\`\`\`\n`);
    await chooseMode(app.driver, 'wysiwyg');
    await frames(app.driver, 2);
    await js(`const root = document.getElementById('milkdown'); root.scrollTop = root.scrollHeight;`);
    await app.driver.wait(async () => await js<boolean>(`return !!document.querySelector('#milkdown pre .hljs-keyword')`), 5000);
    const found = await js<Record<string, string>>(COLOURED, '#milkdown pre');
    await chooseMode(app.driver, 'split');
    expect(found.keyword).toBe('const');
    expect(found.keywordColour).not.toBe(found.plainColour);
  });
});
