// Tooltips drawn by the page from the `title` of the element under the pointer. The host keeps
// the engine's own tooltips off: those are windows of their own, placed by the toolkit against
// the screen, and near the window's right edge they ran past it.

export interface Box {
  left: number;
  top: number;
  width: number;
  height: number;
}

// The gap between the element and its tooltip, and the least room left at the window's edges.
const GAP = 6;
const MARGIN = 4;
const DELAY_MS = 500;

/**
 * Where a tooltip of `size` stands for the element in `anchor`, in a window of `view`: centred
 * under the element, above it when there is no room below, and moved along so that it stays
 * inside the window (pinned to the left edge when it is wider than the window).
 */
export function tooltipPlace(anchor: Box, size: { width: number; height: number }, view: { width: number; height: number }): { left: number; top: number } {
  const centred = anchor.left + anchor.width / 2 - size.width / 2;
  const left = Math.max(MARGIN, Math.min(centred, view.width - MARGIN - size.width));
  const below = anchor.top + anchor.height + GAP;
  const above = anchor.top - GAP - size.height;
  const top = below + size.height <= view.height - MARGIN || above < MARGIN ? below : above;
  return { left: Math.round(left), top: Math.round(Math.max(MARGIN, Math.min(top, view.height - MARGIN - size.height))) };
}

let tip: HTMLElement | null = null;
let owner: Element | null = null;
let timer: ReturnType<typeof setTimeout> | undefined;

function hide(): void {
  clearTimeout(timer);
  timer = undefined;
  owner = null;
  tip?.classList.add('hidden');
}

function show(element: Element): void {
  const text = element.getAttribute('title') ?? '';
  if (!tip || text.trim() === '' || !element.isConnected) return;
  tip.textContent = text;
  // Measured at the window's corner, where nothing narrows it.
  tip.style.left = '0px';
  tip.style.top = '0px';
  tip.classList.remove('hidden');
  const size = tip.getBoundingClientRect();
  const place = tooltipPlace(element.getBoundingClientRect(), size, { width: window.innerWidth, height: window.innerHeight });
  tip.style.left = `${place.left}px`;
  tip.style.top = `${place.top}px`;
}

function onOver(event: MouseEvent): void {
  const target = event.target instanceof Element ? event.target.closest('[title]') : null;
  if (target === owner) return;
  hide();
  if (!target) return;
  owner = target;
  timer = setTimeout(() => show(target), DELAY_MS);
}

function onOut(event: MouseEvent): void {
  if (owner && !(event.relatedTarget instanceof Node && owner.contains(event.relatedTarget))) hide();
}

/** Draws every element's tooltip inside the window from now on. */
export function showTooltipsInWindow(): void {
  tip = document.createElement('div');
  tip.id = 'tooltip';
  tip.setAttribute('role', 'tooltip');
  tip.className = 'hidden';
  document.body.append(tip);
  document.addEventListener('mouseover', onOver);
  document.addEventListener('mouseout', onOut);
  // As the toolkit's tooltips do: a press, a key, a scroll or leaving the window puts it away.
  for (const type of ['mousedown', 'keydown', 'wheel'] as const) document.addEventListener(type, hide, true);
  document.addEventListener('scroll', hide, true);
  window.addEventListener('blur', hide);
}
