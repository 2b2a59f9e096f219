// Text nested past the renderer's limit of 100 levels is shown in the preview, where the user can
// see it, and text typed into it appears there too.
import { describe, expect, it } from 'vitest';
import { withApp } from '../e2e/app';
import { typeInSource } from '../e2e/files';
import { js, setSource } from '../e2e/page';

interface Seen {
  /** The text is in #preview, drawn with a size, inside the pane's width. */
  inPane: boolean;
  box: number[];
}

// Finds `arguments[0]` in #preview's text and tells where it is drawn.
const whereDrawn = `
const [wanted] = arguments;
const pane = document.getElementById('preview-pane').getBoundingClientRect();
const walker = document.createTreeWalker(document.getElementById('preview'), NodeFilter.SHOW_TEXT);
for (let node = walker.nextNode(); node; node = walker.nextNode()) {
  const at = node.data.indexOf(wanted);
  if (at === -1) continue;
  node.parentElement.scrollIntoView({ block: 'end' });
  const range = document.createRange();
  range.setStart(node, at);
  range.setEnd(node, at + wanted.length);
  const box = range.getBoundingClientRect();
  return { inPane: box.width > 0 && box.height > 0 && box.left >= pane.left && box.right <= pane.right,
           box: [box.left, box.right, pane.left, pane.right] };
}
return { inPane: false, box: [] };`;

describe('text nested past the renderer limit', () => {
  const app = withApp();

  async function shown(text: string): Promise<Seen> {
    let seen: Seen = { inPane: false, box: [] };
    await app.driver
      .wait(async () => (seen = await js<Seen>(app.driver, whereDrawn, text)).inPane, 20_000)
      .catch(() => undefined);
    return seen;
  }

  it.each([
    ['10,000 levels of quotes', `${'>'.repeat(10_000)} deep quote`, 'deep quote'],
    ['5,000 levels of lists', `${'- '.repeat(5_000)}deep item`, 'deep item'],
    ['quotes and lists mixed, 3,000 levels', `${'> - '.repeat(1_500)}deep mixed`, 'deep mixed'],
  ])('shows %s, and what is typed into it', async (_name, deep, words) => {
    const text = `before\n\n${deep}\n\nafter`;
    await setSource(app.driver, text, text.indexOf(words) + words.length);
    expect(await shown(words)).toMatchObject({ inPane: true });
    expect(await shown('after')).toMatchObject({ inPane: true });
    await typeInSource(app.driver, ' typed');
    expect(await shown(`${words} typed`)).toMatchObject({ inPane: true });
  });
});
