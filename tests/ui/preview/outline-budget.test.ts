// A view that stands beyond the outlined text (a long paste leaves the view at its end) outlines
// towards it for one budget per update, however many passes the update takes, and knows it waits
// for the outline, so the background steps leave it alone until they reach it.
import { Text } from '@codemirror/state';
import { describe, expect, it } from 'vitest';
import { makeDocument } from '../../../bench/pipeline/corpus';
import { createMarkdownRenderer } from '../../../ui/markdown/renderer';
import { LineTracker } from '../../../ui/markdown/line-changes';
import { PreviewModel } from '../../../ui/preview/model';
import { PreviewView, type PreviewLayout } from '../../../ui/preview/view';

const renderer = createMarkdownRenderer();

/** A pane scrolled to `top` whose blocks are each 20 pixels tall. */
function layoutAt(top: number): PreviewLayout {
  return {
    view: () => ({ top, height: 600 }),
    measure: (_origin, elements) => ({ origin: 16, tops: elements.map((_, i) => i * 20) }),
    scrollTo: () => undefined,
  };
}

/** A view whose clock moves 5 ms with every step of the outline, and a count of those steps. */
function viewAtTheEnd(): { view: PreviewView; model: PreviewModel; steps: () => number; clock: () => number } {
  const tracker = new LineTracker();
  tracker.update(Text.of(makeDocument(400_000).split('\n')));
  const model = new PreviewModel(renderer, tracker);
  let time = 0;
  let steps = 0;
  const step = model.step.bind(model);
  model.step = (span) => {
    steps++;
    time += 5;
    return step(span);
  };
  // The pane's top far down, where nothing is outlined yet.
  const view = new PreviewView(document.createElement('div'), model, layoutAt(1e9), () => time);
  return { view, model, steps: () => steps, clock: () => time };
}

describe('outlining towards a view beyond the outlined text', () => {
  it.each([
    ['the default budget', undefined, 30],
    ['a budget that ends at 10 ms', 10, 10],
  ])('stops at %s for all passes together', (_name, until, limit) => {
    const { view, model, clock } = viewAtTheEnd();
    view.update({ kind: 'anchor' }, false, false, until);
    expect(model.complete).toBe(false);
    // One step may start just before the budget ends.
    expect(clock()).toBeLessThanOrEqual(limit + 5);
  });

  it('stands beyond the outline until later updates reach the view, and then draws the end', () => {
    const { view, model, steps } = viewAtTheEnd();
    expect(view.beyondOutline()).toBe(true);
    for (let i = 0; i < 1000 && !model.complete; i++) view.update({ kind: 'anchor' }, false);
    expect(model.complete).toBe(true);
    expect(view.beyondOutline()).toBe(false);
    expect(steps()).toBeGreaterThan(1);
    expect(view.drawnBlocks().at(-1)).toBe(model.blocks.at(-1));
  });

  it('is not beyond the outline at the top of a text outlined in part', () => {
    const { view, model } = viewAtTheEnd();
    const top = new PreviewView(document.createElement('div'), model, layoutAt(0));
    model.step();
    expect(model.complete).toBe(false);
    expect(top.beyondOutline()).toBe(false);
    expect(view.beyondOutline()).toBe(true);
  });
});
