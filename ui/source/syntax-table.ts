// The Markdown snippets behind the syntax panel and the formatting shortcuts, as data.

/** What every entry has: its name, its sample, and the rich-text editor's command that stands for it. */
interface Entry {
  name: string;
  sample: string;
  richText: string;
}

export type SyntaxEntry =
  | (Entry & { kind: 'wrap'; prefix: string; suffix: string; placeholder: string })
  | (Entry & { kind: 'block'; block: string })
  | (Entry & { kind: 'codeblock' })
  | (Entry & { kind: 'table' });

export const syntaxTable: readonly SyntaxEntry[] = [
  { name: '加粗', richText: 'bold', sample: '**加粗**', kind: 'wrap', prefix: '**', suffix: '**', placeholder: '加粗文本' },
  { name: '斜体', richText: 'italic', sample: '*斜体*', kind: 'wrap', prefix: '*', suffix: '*', placeholder: '斜体文本' },
  { name: '删除线', richText: 'strikethrough', sample: '~~删除线~~', kind: 'wrap', prefix: '~~', suffix: '~~', placeholder: '删除线文本' },
  { name: '行内代码', richText: 'inlineCode', sample: '`代码`', kind: 'wrap', prefix: '`', suffix: '`', placeholder: '代码' },
  { name: '一级标题', richText: 'heading1', sample: '# 标题', kind: 'block', block: '# ' },
  { name: '二级标题', richText: 'heading2', sample: '## 标题', kind: 'block', block: '## ' },
  { name: '三级标题', richText: 'heading3', sample: '### 标题', kind: 'block', block: '### ' },
  { name: '引用', richText: 'quote', sample: '> 引用', kind: 'block', block: '> ' },
  { name: '无序列表', richText: 'bulletList', sample: '- 项目', kind: 'block', block: '- ' },
  { name: '有序列表', richText: 'orderedList', sample: '1. 项目', kind: 'block', block: '1. ' },
  { name: '任务列表', richText: 'taskList', sample: '- [ ] 任务', kind: 'block', block: '- [ ] ' },
  { name: '链接', richText: 'link', sample: '[文字](url)', kind: 'wrap', prefix: '[', suffix: '](https://)', placeholder: '文字' },
  { name: '图片', richText: 'image', sample: '![描述](url)', kind: 'wrap', prefix: '![', suffix: '](https://)', placeholder: '描述' },
  { name: '代码块', richText: 'codeBlock', sample: '``` 代码 ```', kind: 'codeblock' },
  { name: '分隔线', richText: 'rule', sample: '---', kind: 'block', block: '---' },
  { name: '表格', richText: 'table', sample: '| 列 | 内容 |', kind: 'table' },
];
