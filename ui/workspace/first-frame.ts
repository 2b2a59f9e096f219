// Tells the host when the first document has been drawn: scripts that take a picture of the
// window wait for this rather than guess from its pixels. Work that can wait runs after it.
import { callCommand } from '../host';

/** Once a frame has followed the first one: the engine starts a frame only after the last was shown. */
export function reportFirstFrame(): void {
  requestAnimationFrame(() => {
    requestAnimationFrame(() => {
      callCommand('page_shown').catch(() => undefined);
    });
  });
}

/**
 * Runs `run` once the next frame has been drawn (a frame's callbacks run before it is painted, a
 * task they schedule after it); the answer cancels it when it has not run yet.
 */
export function afterNextFrame(run: () => void): () => void {
  let timer: ReturnType<typeof setTimeout> | undefined;
  const frame = requestAnimationFrame(() => {
    timer = setTimeout(run, 0);
  });
  return () => {
    cancelAnimationFrame(frame);
    clearTimeout(timer);
  };
}
