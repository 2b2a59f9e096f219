// The program's own steps of start-up, each from the feature that owns it.
import { applyStoredDisplayMode } from '../presentation/display-modes';
import { applyStoredTheme } from '../presentation/themes';
import { applyStoredTypography } from '../presentation/typography';
import { createWysiwygEditor } from '../wysiwyg/mode';
import { armAutosave } from './autosave';
import { loadCacheOverflow, reportOverflowProblem } from './cache-overflow';
import { externalChangeCheck } from './external-changes';
import { restoreFileStates } from './file-states';
import { attachKeyboardMap } from './keymap';
import { takeLaunchRequests } from './launch-requests';
import type { StartupSteps } from './startup';
import { wysiwygSurroundings } from './surroundings';
import { restoreTabCache, restoredFileStates, showRestoreMessage, storedTabCache } from './tab-cache';

export const startupSteps: StartupSteps = {
  loadTabCacheOverflow: () => loadCacheOverflow(storedTabCache()),
  attachControls: attachKeyboardMap,
  externalChangeCheck: () => void externalChangeCheck(),
  applyStoredTheme,
  applyStoredDisplayMode,
  applyStoredTypography,
  restoreTabCache: () => {
    const restored = restoreTabCache();
    // What the cache's records do not hold: the stamps and protections of the files.
    if (restored) restoreFileStates(restoredFileStates());
    return restored;
  },
  showRestoreMessage,
  armAutosave,
  reportRestoreProblem: reportOverflowProblem,
  takeLaunchRequests,
  createWysiwygEditor: () => createWysiwygEditor(wysiwygSurroundings),
};
