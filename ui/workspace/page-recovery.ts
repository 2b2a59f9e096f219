// When the page's process dies, the host loads the page again with a mark in its address
// (host/bridge/page_facilities.hpp); by the time start-up looks, the tab cache has brought the
// documents back.
import { showStatus } from '../status';

export const RECOVERED_QUERY = 'recovered=1';
export const PAGE_RECOVERED = '页面进程意外退出，已重新载入；标签页已从缓存恢复';

/** Start-up, after the restore message: says so when this page replaces one whose process died. */
export function reportPageRecovery(search = window.location.search): void {
  if (search === `?${RECOVERED_QUERY}`) showStatus(PAGE_RECOVERED);
}
