// Two threads that parse the halves of a long text (or the whole, when it cannot be cut) at once. They start on first use and end
// after a while without work, which gives back the memory their parsing left behind.
import type { Root } from 'mdast';
import { joinTrees, treePieces, type TreePiece } from './markdown-tree';

const IDLE_MS = 30_000;

let threads: Worker[] | null = null;
let idle: ReturnType<typeof setTimeout> | undefined;
/** One parse at a time: each thread answers the piece it was last given. */
let queue: Promise<unknown> = Promise.resolve();

function startThreads(): Worker[] | null {
  clearTimeout(idle);
  if (threads) return threads;
  if (typeof Worker === 'undefined') return null;
  try {
    threads = [0, 1].map(() => new Worker(new URL('./markdown-tree-worker.ts', import.meta.url), { type: 'module' }));
  } catch {
    return null;
  }
  return threads;
}

function endThreads(): void {
  for (const thread of threads ?? []) thread.terminate();
  threads = null;
}

/** What a thread answers: the piece's tree, null when it cannot be cut there, or that it failed. */
type Answer = Root | null | 'failed';

function parseOn(thread: Worker, piece: TreePiece): Promise<Answer> {
  return new Promise((resolve) => {
    const done = (tree: Answer) => {
      thread.onmessage = null;
      thread.onerror = null;
      resolve(tree);
    };
    thread.onmessage = (event: MessageEvent<Root | null>) => done(event.data);
    // A thread that fails (its code would not load) leaves the parse to the caller.
    thread.onerror = (event) => {
      event.preventDefault();
      done('failed');
    };
    thread.postMessage(piece);
  });
}

async function parseInPieces(text: string, from: number): Promise<Root | null> {
  const workers = startThreads();
  if (!workers) return null;
  try {
    const trees = await Promise.all(treePieces(text, from).map((piece, i) => parseOn(workers[i], piece)));
    // Threads that failed are not used again.
    if (trees.includes('failed')) endThreads();
    else if (!trees.includes(null)) return joinTrees(trees as Root[]);
    return null;
  } finally {
    clearTimeout(idle);
    idle = setTimeout(endThreads, IDLE_MS);
  }
}

/**
 * The syntax tree of a text from `from` (0 or a place it may be cut) on, parsed in threads, with
 * only the places the editor reads; null when a thread fails or a cut proves wrong, and the
 * caller parses the text itself.
 */
export function parseInThreads(text: string, from = 0): Promise<Root | null> {
  const parsed = queue.then(() => parseInPieces(text, from));
  queue = parsed.catch(() => undefined);
  return parsed;
}
