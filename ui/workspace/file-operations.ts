// Hands the file operations to the places where start-up, the pipeline and the tabs call them.
import { armAutosave } from './autosave';
import { provide } from './extension-points';
import { checkShownFile, externalChangeCheck } from './external-changes';
import { restoreFileStates } from './file-states';
import { loadCacheOverflow, reportOverflowProblem } from './cache-overflow';
import { restoreTabCache, showRestoreMessage, storedTabCache, writeTabCacheRecords } from './tab-cache';

export function provideFileOperations(): void {
  provide({
    loadTabCacheOverflow: () => loadCacheOverflow(storedTabCache()),
    restoreTabCache: () => {
      const restored = restoreTabCache();
      if (restored) restoreFileStates();
      return restored;
    },
    showRestoreMessage,
    reportRestoreProblem: reportOverflowProblem,
    externalChangeCheck: () => void externalChangeCheck(),
    writeTabCache: writeTabCacheRecords,
    armAutosave,
    checkShownFile,
  });
}
