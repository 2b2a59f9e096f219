// @vitest-environment jsdom
// One character typed in the rich-text editor at the end of the first paragraph of every document
// of the corpus (markdown-corpus.ts): how many lines change beyond the edited block and in how many
// documents the preview shows anything else differently, with the text kept block by block beside
// the editor's serialiser writing the whole document. Runs in Node, without the program.
import { it } from 'vitest';
import { buildMilkdownEditor } from '../../ui/wysiwyg/surface';
import { markdownCorpus } from './markdown-corpus';
import { percentile, median } from './corpus';
import { typeOneCharacter, type Writer } from '../../tests/ui/support/one-typed-character';

it('one typed character in the rich-text editor, across the corpus', async () => {
  document.body.innerHTML = '<div id="milkdown"></div>';
  const { ctx } = (await buildMilkdownEditor({ onChange: () => undefined, editable: () => true })).editor;
  const corpus = markdownCorpus();
  const rows: string[] = [];
  for (const writer of ['whole', 'kept'] as Writer[]) {
    const beyond: number[] = [];
    let identical = 0;
    let elsewhere = 0;
    let inBlock = 0;
    let failed = 0;
    const worst: [number, string][] = [];
    const started = performance.now();
    for (const doc of corpus) {
      let result;
      try {
        result = typeOneCharacter(ctx, doc.text, writer);
      } catch {
        failed++;
        continue;
      }
      if (result.identical) identical++;
      if (!result.typed) continue;
      beyond.push(result.typed.beyond);
      if (result.typed.renderedElsewhere) elsewhere++;
      if (result.typed.renderedInBlock) inBlock++;
      worst.push([result.typed.beyond, doc.name]);
    }
    const ms = performance.now() - started;
    const zero = beyond.filter((n) => n === 0).length;
    rows.push(
      `${writer.padEnd(6)} documents ${corpus.length}, typed in ${beyond.length}; left untouched identical ${identical}; ` +
        `lines beyond the block: 0 in ${zero} (${((100 * zero) / beyond.length).toFixed(1)} %), median ${median(beyond)}, p90 ${percentile(beyond, 0.9)}, p99 ${percentile(beyond, 0.99)}, max ${Math.max(...beyond)}; ` +
        `preview changed elsewhere in ${elsewhere}, in the edited block beyond the character in ${inBlock}; errors ${failed}; ${Math.round(ms)} ms`,
    );
    worst.sort((a, b) => b[0] - a[0]);
    rows.push(`       most lines beyond: ${worst.slice(0, 5).map(([n, name]) => `${n} ${name}`).join('; ')}`);
  }
  console.log(rows.join('\n'));
}, 1_800_000);
