// Controls of the window wired to the operations that own them, as a table. Rows are attached
// once at start-up, in order; the toolbar, find bar, dialog rows and the keyboard map join this
// table as their operations land.
import { showSidebarPanel } from '../editor/syntax-panel';
import { page, type Page } from './page';
import { newTab } from './tabs';

interface ControlRow {
  element: keyof Page;
  event: string;
  run(event: Event): void;
}

export const controlRows: readonly ControlRow[] = [
  { element: 'btnNewTab', event: 'click', run: () => void newTab() },
  { element: 'tabOutline', event: 'click', run: () => showSidebarPanel('outline') },
  { element: 'tabSyntax', event: 'click', run: () => showSidebarPanel('syntax') },
];

export function attachControlRows(rows: readonly ControlRow[] = controlRows): void {
  const elements = page();
  for (const row of rows) elements[row.element].addEventListener(row.event, row.run);
}
