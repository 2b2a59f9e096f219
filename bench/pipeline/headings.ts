// A document of many short sections, each a heading and a paragraph: the outline of a long
// manuscript. Some 75 bytes a section, so 50,000 headings are 3.7 MB. Deterministic.
export function headingsDocument(count: number): string {
  const parts: string[] = [];
  for (let i = 0; i < count; i++) {
    const level = i % 7 === 0 ? 1 : i % 3 === 0 ? 3 : 2;
    parts.push(`${'#'.repeat(level)} 第 ${i} 节 Section ${i}\n\n这一节的正文 text of section ${i}.\n\n`);
  }
  return parts.join('');
}

/** The title the outline shows for section `i` of a headings document. */
export const sectionTitle = (i: number) => `第 ${i} 节 Section ${i}`;
