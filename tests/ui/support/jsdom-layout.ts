// jsdom lays nothing out, and its ranges lack the measuring methods the source pane's view calls
// when it measures its lines in an animation frame. Empty boxes stand in for them.
const noRects = (): DOMRectList => {
  const rects: DOMRect[] = [];
  return Object.assign(rects, { item: (i: number) => rects[i] ?? null }) as unknown as DOMRectList;
};

if (typeof Range !== 'undefined') {
  Range.prototype.getClientRects ??= noRects;
  Range.prototype.getBoundingClientRect ??= () => new DOMRect();
}
