// The Markdown snippets behind the syntax panel and the formatting shortcuts, as data.

export type SyntaxEntry =
  | { name: string; sample: string; kind: 'wrap'; prefix: string; suffix: string; placeholder: string }
  | { name: string; sample: string; kind: 'block'; block: string }
  | { name: string; sample: string; kind: 'codeblock' }
  | { name: string; sample: string; kind: 'table' };

export const syntaxTable: readonly SyntaxEntry[] = [
  { name: '加粗', sample: '**加粗**', kind: 'wrap', prefix: '**', suffix: '**', placeholder: '加粗文本' },
  { name: '斜体', sample: '*斜体*', kind: 'wrap', prefix: '*', suffix: '*', placeholder: '斜体文本' },
  { name: '删除线', sample: '~~删除线~~', kind: 'wrap', prefix: '~~', suffix: '~~', placeholder: '删除线文本' },
  { name: '行内代码', sample: '`代码`', kind: 'wrap', prefix: '`', suffix: '`', placeholder: '代码' },
  { name: '一级标题', sample: '# 标题', kind: 'block', block: '# ' },
  { name: '二级标题', sample: '## 标题', kind: 'block', block: '## ' },
  { name: '三级标题', sample: '### 标题', kind: 'block', block: '### ' },
  { name: '引用', sample: '> 引用', kind: 'block', block: '> ' },
  { name: '无序列表', sample: '- 项目', kind: 'block', block: '- ' },
  { name: '有序列表', sample: '1. 项目', kind: 'block', block: '1. ' },
  { name: '任务列表', sample: '- [ ] 任务', kind: 'block', block: '- [ ] ' },
  { name: '链接', sample: '[文字](url)', kind: 'wrap', prefix: '[', suffix: '](https://)', placeholder: '文字' },
  { name: '图片', sample: '![描述](url)', kind: 'wrap', prefix: '![', suffix: '](https://)', placeholder: '描述' },
  { name: '代码块', sample: '``` 代码 ```', kind: 'codeblock' },
  { name: '分隔线', sample: '---', kind: 'block', block: '---' },
  { name: '表格', sample: '| 列 | 内容 |', kind: 'table' },
];
