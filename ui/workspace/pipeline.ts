// The content-change pipeline: the fixed sequence of refreshes after every edit of the source
// text. The order is a contract: the document is marked before the tab cache write is asked
// for (that write stores the text first), and the autosave countdown starts last. Each step
// is named so it can be timed, or made incremental, on its own.
import { refreshOutline, resetOutline } from '../source/outline';
import { refreshStatistics, resetStatistics } from '../source/statistics';
import { renderPreview, resetPreview } from '../preview/pane';
import { scheduleTabCacheWrite } from './cache-writer';
import { activeDocument } from './document-list';
import { armAutosave } from './autosave';
import { refreshTabMark } from './tab-bar';

export interface PipelineStep {
  readonly name: string;
  run(markUnsaved: boolean): void;
}

export const contentChangeSteps: readonly PipelineStep[] = [
  {
    name: 'markUnsaved',
    run: (markUnsaved) => {
      if (markUnsaved) activeDocument().dirty = true;
    },
  },
  { name: 'renderPreview', run: renderPreview },
  { name: 'refreshStatistics', run: refreshStatistics },
  { name: 'refreshOutline', run: refreshOutline },
  { name: 'refreshTabMark', run: refreshTabMark },
  // Only asked for here: the write itself, with the text stored first, comes after the frame.
  { name: 'writeTabCache', run: scheduleTabCacheWrite },
  { name: 'armAutosave', run: armAutosave },
];

/** Receives each step's duration when a benchmark asks for it. */
export interface PipelineTimings {
  /** Every view forgets what it showed first, so each step rebuilds from the whole text. */
  readonly fullRebuild?: boolean;
  record(step: string, milliseconds: number): void;
}

// The views follow each edit by what changed; these make them start over.
const viewResets = [resetPreview, resetStatistics, resetOutline];

declare global {
  interface Window {
    velumenPipelineTimings?: PipelineTimings;
  }
}

// The panes a keystroke changes besides the source pane itself. After typing they are drawn
// in the task after the source pane's frame: in the same frame their work held the key back from
// the screen (4 to 7 ms before the frame could start).
const viewStepNames = new Set(['renderPreview', 'refreshStatistics', 'refreshOutline']);
const viewSteps = contentChangeSteps.filter((step) => viewStepNames.has(step.name));
const stepsBeforeFrame = contentChangeSteps.filter((step) => !viewStepNames.has(step.name));
let viewsPending = false;

function runSteps(steps: readonly PipelineStep[], markUnsaved: boolean): void {
  const timings = window.velumenPipelineTimings;
  if (!timings) {
    for (const step of steps) step.run(markUnsaved);
    return;
  }
  if (timings.fullRebuild && steps.some((step) => viewStepNames.has(step.name))) for (const reset of viewResets) reset();
  for (const step of steps) {
    const start = performance.now();
    step.run(markUnsaved);
    timings.record(step.name, performance.now() - start);
  }
}

/** Runs every step, synchronously and in order; only the tab cache write waits for later. */
export function runContentChange(markUnsaved: boolean): void {
  viewsPending = false;
  runSteps(contentChangeSteps, markUnsaved);
}

/**
 * After a keystroke: the document is marked, its tab, the cache write and the autosave follow
 * at once, in order; the other panes follow after the source pane's next frame, once for all the
 * keys that frame holds.
 */
export function runContentChangeAfterFrame(): void {
  runSteps(stepsBeforeFrame, true);
  if (viewsPending) return;
  viewsPending = true;
  // A task queued from the frame's callback runs once the frame is drawn.
  requestAnimationFrame(() => setTimeout(flushContentChange, 0));
}

/** Brings the other panes up to the text now when they still wait for the frame after a keystroke. */
export function flushContentChange(): void {
  if (!viewsPending) return;
  viewsPending = false;
  runSteps(viewSteps, true);
}
