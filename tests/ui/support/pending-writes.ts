// A tab cache write asked for by a file's last test would otherwise fire after the file's page,
// and its local storage, are gone.
import { afterAll } from 'vitest';
import { cancelTabCacheWrite } from '../../../ui/workspace/cache-writer';

afterAll(() => cancelTabCacheWrite());
