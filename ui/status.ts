import { page } from './page';

/** Replaces the status message; the statistics replace it in turn on the next refresh. */
export function showStatus(text: string): void {
  page().status.textContent = text;
}
