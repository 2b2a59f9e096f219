// Realistic Markdown of a given size: headings, mixed Chinese and English prose, lists, tables,
// code, pictures, and about one formula per 2 KB. Deterministic, so runs compare.
const prose = [
  '编辑器把 Markdown 源文本和预览并排显示，修改会立即反映在右侧。',
  'The quick brown fox jumps over the lazy dog while the preview keeps up.',
  '这一段混合了中文与 English words，还有 **粗体**、*斜体* 和 `inline code`。',
  'Links such as [the manual](https://example.com/manual) and ~~old text~~ appear too.',
  '表格、列表和代码块是技术文档中最常见的结构。',
];

const blocks: ((i: number) => string)[] = [
  (i) => `## 第 ${i} 节 Section ${i}\n\n${prose[i % 5]} ${prose[(i + 1) % 5]}\n`,
  (i) => `- 列表项 item ${i}\n- 第二项 with \`code\`\n  - 嵌套 nested\n1. first\n2. second\n`,
  (i) => `| 名称 | 数量 | 说明 |\n|---|---|---|\n| 苹果 ${i} | ${i * 3} | fresh |\n| 香蕉 | 12 | 黄色 yellow |\n`,
  (i) => '```ts\nfunction f' + i + '(x: number) {\n  return x * ' + i + ';\n}\n```\n',
  (i) => `> 引用 quote ${i}: ${prose[(i + 2) % 5]}\n\n![图 ${i}](/tmp/pictures/figure-${i}.png)\n`,
  (i) => `${prose[(i + 3) % 5]} ${prose[(i + 4) % 5]} ${prose[i % 5]}\n`,
];

export function makeDocument(bytes: number): string {
  const parts: string[] = [`# 文档 Benchmark document\n`];
  let size = 0;
  let sinceFormula = 0;
  for (let i = 0; size < bytes; i++) {
    let block = blocks[i % blocks.length](i) + '\n';
    if (sinceFormula > 2048) {
      block += i % 2 ? `行内公式 $E = mc^${i % 7}$ 在文中。\n\n` : `$$\n\\sum_{k=1}^{${i}} k^2 = \\frac{n(n+1)(2n+1)}{6}\n$$\n\n`;
      sinceFormula = 0;
    }
    const length = new TextEncoder().encode(block).length;
    size += length;
    sinceFormula += length;
    parts.push(block);
  }
  return parts.join('');
}

/**
 * The document sizes every pipeline benchmark measures (VELUMEN_BENCH_SIZES, comma-separated bytes,
 * picks others: VELUMEN_BENCH_SIZES=10000,10000000 measures 10 MB beside 10 KB).
 */
export const benchmarkSizes = (process.env.VELUMEN_BENCH_SIZES ?? '10000,100000,1000000').split(',').map(Number);

/** The value below which the given share of the values lie (nearest rank). */
export function percentile(values: number[], share: number): number {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.min(sorted.length - 1, Math.max(0, Math.ceil(share * sorted.length) - 1))];
}

export const median = (values: number[]) => percentile(values, 0.5);
