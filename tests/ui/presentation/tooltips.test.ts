import { describe, expect, it } from 'vitest';
import { tooltipPlace } from '../../../ui/presentation/tooltips';

describe('where a tooltip stands', () => {
  const view = { width: 1200, height: 800 };
  const size = { width: 120, height: 24 };
  it.each([
    ['centred under an element with room around it', { left: 500, top: 10, width: 40, height: 28 }, size, { left: 460, top: 44 }],
    ['moved left from the window\'s right edge', { left: 1150, top: 10, width: 46, height: 28 }, size, { left: 1076, top: 44 }],
    ['moved right from the window\'s left edge', { left: 0, top: 10, width: 30, height: 28 }, size, { left: 4, top: 44 }],
    ['above an element at the window\'s foot', { left: 1140, top: 776, width: 50, height: 20 }, size, { left: 1076, top: 746 }],
    ['pinned to the left when wider than the window', { left: 100, top: 10, width: 40, height: 28 }, { width: 1400, height: 24 }, { left: 4, top: 44 }],
  ])('%s', (_, anchor, tip, place) => {
    expect(tooltipPlace(anchor, tip, view)).toEqual(place);
  });
});
