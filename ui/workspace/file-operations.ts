// Hands the file operations to the places where start-up, the pipeline and the tabs call them.
import { armAutosave } from './autosave';
import { provide } from './extension-points';
import { externalChangeCheck } from './external-changes';
import { refreshFileStamp } from './file-stamp';
import { restoreTabCache, showRestoreMessage, writeTabCacheRecords } from './tab-cache';

export function provideFileOperations(): void {
  provide({
    restoreTabCache,
    showRestoreMessage,
    externalChangeCheck: () => void externalChangeCheck(),
    writeTabCache: writeTabCacheRecords,
    armAutosave,
    refreshFileStamp,
  });
}
