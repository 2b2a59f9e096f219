// Empty boxes standing for blocks not drawn yet lie side by side in runs, and only the first and
// the last box of a run are laid out, the first as tall as all but the last; the others are not
// drawn at all. The engine's editing costs time for every box laid out in the editable element,
// and almost none for boxes not drawn, as long as drawn boxes stand at both ends of their run:
// after reading a 1 MB document through, its 11,000 boxes took about 20 ms of each keystroke, and
// with only the first box of a run laid out, a keystroke at the start of 1 MB took 760 ms (the
// engine passed over the boxes not drawn one by one, from the run's far end), with the last too 2.
// A box keeps its own height in `style.height`; the first of a run adds the hidden ones as padding.

interface Place {
  head: HTMLElement;
  /** From the run's top to the box's, in pixels. */
  offset: number;
}

/** The boxes, with their own heights. */
const heights = new Map<HTMLElement, number>();
/** Where each box of a run lies, as the runs were last laid out. */
const places = new WeakMap<HTMLElement, Place>();
/** What each box shows now: the padding of a run's first box, or `HIDDEN`. */
const shown = new WeakMap<HTMLElement, number>();
const HIDDEN = -1;

// A box joining or leaving makes a new generation; each parent is laid out again once per one,
// and whenever its children came or went, which its own observer of them tells.
let generation = 0;
const settled = new WeakMap<Element, number>();
const childLists = new WeakMap<Element, MutationObserver>();

function childrenChanged(parent: Element): boolean {
  let observer = childLists.get(parent);
  if (!observer) {
    // Its records are taken as the runs are laid out; any it hands over first wait for that.
    observer = new MutationObserver(() => settled.delete(parent));
    observer.observe(parent, { childList: true });
    childLists.set(parent, observer);
    return true;
  }
  return observer.takeRecords().length > 0;
}

function show(element: HTMLElement, padding: number): void {
  if (shown.get(element) === padding) return;
  shown.set(element, padding);
  element.style.display = padding === HIDDEN ? 'none' : '';
  element.style.boxSizing = padding === HIDDEN ? '' : 'content-box';
  element.style.paddingBottom = padding > 0 ? `${padding}px` : '';
}

/**
 * The element is a box of the given height in a run. A new box is hidden until its runs are laid
 * out: shown first and hidden after, each box of a load would be a change for the editor to read.
 */
export function joinRun(element: HTMLElement, height: number): void {
  if (heights.get(element) === height) return;
  element.style.height = `${height}px`;
  if (!heights.has(element)) show(element, HIDDEN);
  heights.set(element, height);
  generation++;
}

/** The element is gone from the page (leaving a long document, its boxes are not restyled); answers whether it was a box. */
export function goneFromRun(element: HTMLElement): boolean {
  if (!heights.delete(element)) return false;
  places.delete(element);
  shown.delete(element);
  generation++;
  return true;
}

/** The element is a box no longer: it is drawn as its own again. */
export function leaveRun(element: HTMLElement): void {
  if (!goneFromRun(element)) return;
  element.style.display = '';
  element.style.boxSizing = '';
  element.style.paddingBottom = '';
}

/** Lays out again the runs among the parent's children, if its boxes or children changed since. */
export function settleRuns(parent: Element): void {
  if (!childrenChanged(parent) && settled.get(parent) === generation) return;
  settled.set(parent, generation);
  let head: HTMLElement | null = null;
  let last: HTMLElement | null = null;
  let length = 0;
  const close = () => {
    if (!head || !last) return;
    if (last === head) show(head, 0);
    else {
      show(last, 0);
      show(head, length - heights.get(head)! - heights.get(last)!);
    }
    head = last = null;
  };
  for (let child = parent.firstElementChild; child; child = child.nextElementSibling) {
    const height = heights.get(child as HTMLElement);
    if (height === undefined) {
      close();
      continue;
    }
    const box = child as HTMLElement;
    if (!head) {
      head = box;
      length = 0;
    } else if (last !== head) show(last!, HIDDEN);
    last = box;
    places.set(box, { head, offset: length });
    length += height;
  }
  close();
}

/** Where the element's box lies in the page, or would lie were it drawn. */
export function boxOf(element: Element): { top: number; bottom: number; height: number } {
  const height = heights.get(element as HTMLElement);
  const place = height === undefined ? undefined : places.get(element as HTMLElement);
  if (height === undefined || !place) return element.getBoundingClientRect();
  const top = place.head.getBoundingClientRect().top + place.offset;
  return { top, bottom: top + height, height };
}
