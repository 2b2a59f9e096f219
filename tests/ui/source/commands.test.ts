import { beforeEach, describe, expect, it, vi } from 'vitest';
import {
  applyBlockPrefix,
  applySyntaxByName,
  applySyntaxEntry,
  insertAtCaret,
  insertImageLink,
  outdentSelection,
  subscribeImageDrop,
} from '../../../ui/source/commands';
import { EditHistory, redo, takeSnapshot, undo, useHistory } from '../../../ui/source/history';
import { readSource } from '../../../ui/source/text';
import { syntaxTable } from '../../../ui/source/syntax-table';
import {
  TABLE_TEMPLATE,
  firstPicturePath,
  imageMarkup,
  outdentLines,
} from '../../../ui/source/transforms';
import { createDocument } from '../../../ui/workspace/document-list';
import {
  countPipelineRuns,
  loadPage,
  parseMarked,
  pressInSource,
  putSource,
  setSourceReadOnly,
  showMarked,
  sourceValue,
  type Fixture,
  surroundSource,
} from '../support/page';

let fx: Fixture;
let runs: () => number;
let history: EditHistory;

beforeEach(() => {
  fx = loadPage();
  history = new EditHistory(fx.clock.now);
  useHistory(history);
  createDocument();
  runs = countPipelineRuns();
});

function run(marked: string, command: () => void): string {
  const { text, start, end } = parseMarked(marked);
  putSource(text, start, end);
  command();
  return showMarked(readSource());
}

const entry = (name: string) => syntaxTable.find((e) => e.name === name)!;

describe('the syntax table', () => {
  it('lists its sixteen snippets in panel order', () => {
    expect(syntaxTable.map((e) => e.name)).toEqual([
      '加粗', '斜体', '删除线', '行内代码', '一级标题', '二级标题', '三级标题', '引用',
      '无序列表', '有序列表', '任务列表', '链接', '图片', '代码块', '分隔线', '表格',
    ]);
  });

  it('has a table template of 53 code units ending in "|"', () => {
    expect(TABLE_TEMPLATE).toHaveLength(53);
    expect(TABLE_TEMPLATE.split('\n')).toEqual(['| 列1 | 列2 | 列3 |', '| --- | --- | --- |', '| 内容 | 内容 | 内容 |']);
  });

  it.each([
    ['加粗', 'a ‸b', 'a **⟦加粗文本⟧**b'],
    ['加粗', 'a ⟦word⟧ b', 'a **⟦word⟧** b'],
    ['斜体', '‸', '*⟦斜体文本⟧*'],
    ['斜体', '⟦w⟧', '*⟦w⟧*'],
    ['删除线', '‸', '~~⟦删除线文本⟧~~'],
    ['删除线', 'x⟦y⟧', 'x~~⟦y⟧~~'],
    ['行内代码', '‸', '`⟦代码⟧`'],
    ['行内代码', '⟦a b⟧', '`⟦a b⟧`'],
    ['一级标题', 'ab‸c', '# ‸abc'],
    ['一级标题', 'x\n⟦ab\ncd⟧', 'x\n# ‸ab\ncd'],
    ['二级标题', '# h‸', '## ‸# h'],
    ['二级标题', '‸\nabc', '## ‸\nabc'],
    ['三级标题', 'a\nb‸', 'a\n### ‸b'],
    ['三级标题', 'a\n⟦b⟧', 'a\n### ‸b'],
    ['引用', 'q‸', '> ‸q'],
    ['引用', '⟦q⟧', '> ‸q'],
    ['无序列表', 'i‸', '- ‸i'],
    ['无序列表', '- i‸', '- ‸- i'],
    ['有序列表', 'i‸', '1. ‸i'],
    ['有序列表', '⟦i\nj⟧', '1. ‸i\nj'],
    ['任务列表', 't‸', '- [ ] ‸t'],
    ['任务列表', '⟦t⟧', '- [ ] ‸t'],
    ['链接', '‸', '[⟦文字⟧](https://)'],
    ['链接', 'see ⟦site⟧', 'see [⟦site⟧](https://)'],
    ['图片', '‸', '![⟦描述⟧](https://)'],
    ['图片', '⟦cat⟧', '![⟦cat⟧](https://)'],
    ['代码块', 'a‸b', 'a```\n⟦代码⟧\n```b'],
    ['代码块', '⟦x\ny⟧', '```\n⟦x\ny⟧\n```'],
    ['分隔线', 'text‸', '---‸text'],
    ['分隔线', '⟦text⟧', '---‸text'],
    ['表格', 'a‸b', `a${TABLE_TEMPLATE}‸b`],
    ['表格', '⟦dropped⟧', `${TABLE_TEMPLATE}‸`],
  ])('%s on %j gives %j', (name, before, after) => {
    expect(run(before, () => applySyntaxEntry(entry(name)))).toBe(after);
    expect(runs()).toBe(1);
    expect(document.activeElement).toBe(fx.page.source);
  });

  it('finds entries by exact name and ignores unknown names', () => {
    expect(run('w‸', () => applySyntaxByName('加粗'))).toBe('w**⟦加粗文本⟧**');
    expect(run('w‸', () => applySyntaxByName('粗'))).toBe('w‸');
    expect(history.undoDepth).toBe(1);
  });

  it('applies any block prefix, doubling it when applied twice', () => {
    expect(run('abc‸', () => applyBlockPrefix('#### '))).toBe('#### ‸abc');
    applyBlockPrefix('# ');
    applyBlockPrefix('# ');
    expect(showMarked(readSource())).toBe('# ‸# #### abc');
  });
});

describe('indentation', () => {
  it.each([
    ['⟦    a\n b\n\tc⟧', '‸  a\nb\nc'],
    [' \tx‸', '\tx‸'],
    ['‸\n  x', '‸\n  x'],
    ['⟦  a\n⟧  b', '‸a\nb'],
    ['x\n  a\n  b‸\nccc', 'x\n  a\nb\nc‸cc'],
    ['  only‸', 'only‸'],
    ['a\n   ⟦b\n    c⟧\n  d', 'a\n b\n‸  c\n  d'],
  ])('outdents %j to %j', (before, after) => {
    const { text, start, end } = parseMarked(before);
    expect(showMarked(outdentLines({ text, start, end }))).toBe(after);
  });

  it('Tab replaces the selection with two spaces and keeps the focus; Shift+Tab outdents', () => {
    putSource('ab', 0, 2);
    expect(pressInSource('Tab')).toBe(true);
    expect(showMarked(readSource())).toBe('  ‸');
    expect(document.activeElement).toBe(fx.page.source);
    expect([history.undoDepth, runs()]).toEqual([1, 1]);
    expect(pressInSource('Tab', { shiftKey: true })).toBe(true);
    expect(showMarked(readSource())).toBe('‸');
    expect(document.activeElement).toBe(fx.page.source);
    expect([history.undoDepth, runs()]).toEqual([2, 2]);
    undo();
    expect(sourceValue()).toBe('  ');
    expect(pressInSource('a')).toBe(false);
    expect(sourceValue()).toBe('  ');
  });

  it('outdent with nothing to remove still counts as an edit', () => {
    putSource('abc', 1);
    outdentSelection();
    expect(sourceValue()).toBe('abc');
    expect(history.undoDepth).toBe(1);
    expect(runs()).toBe(1);
  });
});

describe('picture drops', () => {
  it.each([
    ['C:\\pics\\a.png', '![a.png](C:/pics/a.png)'],
    ['/home/u/my pic.PNG', '![my pic.PNG](/home/u/my pic.PNG)'],
    ['dir/', '![](dir/)'],
    ['plain.gif', '![plain.gif](plain.gif)'],
  ])('marks up %j as %j', (path, markup) => {
    expect(imageMarkup(path)).toBe(markup);
  });

  it.each([
    ['/docs/a.png', '![a.png](a.png)'],
    ['/docs/图 片/b (1).png', '![b (1).png](图%20片/b%20%281%29.png)'],
    ['/docs/x/#1 [draft]?.png', '![#1 [draft]?.png](x/%231%20%5Bdraft%5D%3F.png)'],
    ['/docs/100%.png', '![100%.png](100%25.png)'],
    // Beside the folder but not in it, or above it: the absolute path, as without a document.
    ['/docs-old/a.png', '![a.png](/docs-old/a.png)'],
    ['/a.png', '![a.png](/a.png)'],
    ['/docs/../a.png', '![a.png](/docs/../a.png)'],
  ])('marks up %j dropped beside /docs/笔记.md as %j', (path, markup) => {
    expect(imageMarkup(path, '/docs/笔记.md')).toBe(markup);
  });

  it.each([
    [['a.txt', 'b.png', 'c.jpg'], 'b.png'],
    [['X.PNG'], 'X.PNG'],
    [['a.jpeg', 'b.png'], 'a.jpeg'],
    [['a.webp'], 'a.webp'],
    [['a.avif'], 'a.avif'],
    [['a.svg'], 'a.svg'],
    [['a.tiff', 'png', 'a.png.txt'], null],
    [[], null],
    [[42, null, 'z.bmp'], 'z.bmp'],
  ])('picks the first picture of %j', (paths, picked) => {
    expect(firstPicturePath(paths)).toBe(picked);
  });

  it('inserts the first picture of a drop at the selection, and ignores other events', async () => {
    subscribeImageDrop();
    await Promise.resolve();
    putSource('a XY b', 2, 4);
    fx.host.drop({ type: 'over', paths: ['/p/x.png'] });
    fx.host.drop({ type: 'drop' });
    fx.host.drop({ type: 'drop', paths: ['/notes.txt'] });
    expect(sourceValue()).toBe('a XY b');
    fx.host.drop({ type: 'drop', paths: ['/notes.txt', 'D:\\img\\猫.png', '/q.jpg'] });
    expect(showMarked(readSource())).toBe('a ![猫.png](D:/img/猫.png)‸ b');
    expect(runs()).toBe(1);
  });

  it('ignores drops while the rich-text editor is active', async () => {
    surroundSource({ richTextActive: () => true });
    subscribeImageDrop();
    await Promise.resolve();
    putSource('x');
    fx.host.drop({ type: 'drop', paths: ['/a.png'] });
    expect(sourceValue()).toBe('x');
    expect(history.undoDepth).toBe(0);
  });

  it('swallows a failed subscription', async () => {
    fx.host.subscribeDragDrop = () => Promise.reject(new Error('no events'));
    const unhandled = vi.fn();
    process.on('unhandledRejection', unhandled);
    subscribeImageDrop();
    await new Promise((r) => setTimeout(r, 0));
    process.off('unhandledRejection', unhandled);
    expect(unhandled).not.toHaveBeenCalled();
  });
});

describe('while the source pane is read-only', () => {
  it.each([
    ['a snippet', () => applySyntaxEntry(entry('加粗'))],
    ['a table', () => applySyntaxEntry(entry('表格'))],
    ['a block prefix', () => applyBlockPrefix('# ')],
    ['Tab', () => pressInSource('Tab')],
    ['Shift+Tab', () => pressInSource('Tab', { shiftKey: true })],
    ['inserting at the caret', () => insertAtCaret('  ')],
    ['outdenting', () => outdentSelection()],
    ['a picture', () => insertImageLink('/a.png')],
    ['undo', () => undo()],
    ['redo', () => redo()],
  ])('%s changes nothing', (_name, command) => {
    putSource('  old text', 2, 5);
    takeSnapshot();
    putSource('  new text', 2, 5);
    undo();
    redo();
    const depths = [history.undoDepth, history.redoDepth];
    const before = runs();
    setSourceReadOnly(true);
    command();
    expect(showMarked(readSource())).toBe('  new text‸');
    expect([history.undoDepth, history.redoDepth]).toEqual(depths);
    expect(runs()).toBe(before);
  });
});
