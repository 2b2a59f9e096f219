// Real Markdown nobody here wrote (a sample of the corpus that bench/pipeline/kept-text.bench.ts
// measures whole): leaving the rich-text editor untouched gives each document back to the byte,
// and one character typed at the end of its first paragraph changes no line outside that
// paragraph's block and nothing the preview shows elsewhere.
import type { Ctx } from '@milkdown/ctx';
import { beforeAll, expect, it } from 'vitest';
import { corpusSample } from '../../../bench/pipeline/markdown-corpus';
import { buildMilkdownEditor } from '../../../ui/wysiwyg/surface';
import { typeOneCharacter } from '../support/one-typed-character';

let ctx: Ctx;

beforeAll(async () => {
  document.body.innerHTML = '<div id="milkdown"></div>';
  ({ ctx } = (await buildMilkdownEditor({ onChange: () => undefined, editable: () => true })).editor);
});

it('keeps real documents but for the typed character', () => {
  const sample = corpusSample(12);
  expect(sample.length).toBeGreaterThan(50);
  const wrong: string[] = [];
  for (const doc of sample) {
    const result = typeOneCharacter(ctx, doc.text, 'kept');
    if (!result.identical) wrong.push(`${doc.name}: not identical when left untouched`);
    if (result.typed && result.typed.beyond > 0) wrong.push(`${doc.name}: ${result.typed.beyond} lines changed beyond the block`);
    if (result.typed?.renderedElsewhere) wrong.push(`${doc.name}: the preview shows another block differently`);
  }
  expect(wrong).toEqual([]);
}, 120_000);
