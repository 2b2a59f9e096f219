// The thread that parses the pieces of a long text, in order, so the first pieces are back while
// the last are still parsed. One, on two cores: the page builds and appends the pieces meanwhile,
// and with a second thread parsing beside them the page's longest task after the first frame of a
// 1 MB load grew from 124-163 ms to 201-373 ms, the whole no sooner. It starts on first use and
// ends after a while without work, which gives back the memory its parsing left behind.
import type { Root } from 'mdast';
import { treePieces, type TreePiece } from './tree';

const IDLE_MS = 30_000;

/** What a thread answers: the piece's tree, null when it cannot be cut there, or that it failed. */
type Answer = Root | null | 'failed';

interface Thread {
  worker: Worker;
  /** The answers still to come, in the order the pieces were sent. */
  waiting: ((answer: Answer) => void)[];
  failed: boolean;
}

let thread: Thread | null = null;
let idle: ReturnType<typeof setTimeout> | undefined;
/** Texts whose pieces are not all back yet. */
let busy = 0;

function startThread(): Thread | null {
  clearTimeout(idle);
  if (thread) return thread;
  if (typeof Worker === 'undefined') return null;
  let worker: Worker;
  try {
    worker = new Worker(new URL('./tree-worker.ts', import.meta.url), { type: 'module' });
  } catch {
    return null;
  }
  const started: Thread = { worker, waiting: [], failed: false };
  worker.onmessage = (event: MessageEvent<Root | null>) => started.waiting.shift()?.(event.data);
  // A thread that fails (its code would not load) leaves its pieces to the caller.
  worker.onerror = (event) => {
    event.preventDefault();
    started.failed = true;
    for (const answer of started.waiting.splice(0)) answer('failed');
  };
  return (thread = started);
}

function endThread(): void {
  if (!thread) return;
  thread.worker.terminate();
  for (const answer of thread.waiting.splice(0)) answer('failed');
  thread = null;
}

function parseOn(thread: Thread, piece: TreePiece): Promise<Root | null> {
  if (thread.failed) return Promise.resolve(null);
  return new Promise((resolve) => {
    thread.waiting.push((answer) => resolve(answer === 'failed' ? null : answer));
    thread.worker.postMessage(piece);
  });
}

/** A piece of the text: where it starts, and its tree once parsed; null when it cannot be used. */
export interface ParsedPiece {
  from: number;
  tree: Promise<Root | null>;
}

/**
 * The text from `from` (0 or a place it may be cut) on, in up to `count` pieces parsed on the
 * thread, in order, each tree with only the places the editor reads; null without a thread.
 */
export function parseInThread(text: string, from = 0, count = 2): ParsedPiece[] | null {
  const running = startThread();
  if (!running) return null;
  const pieces = treePieces(text, from, count).map((piece) => ({ from: piece.offsetBefore, tree: parseOn(running, piece) }));
  busy++;
  void Promise.all(pieces.map((piece) => piece.tree)).then(() => {
    busy--;
    // A thread that failed is not used again.
    if (thread === running && running.failed) endThread();
    if (busy === 0) idle = setTimeout(endThread, IDLE_MS);
  });
  return pieces;
}
