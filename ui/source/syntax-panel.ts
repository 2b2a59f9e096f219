// The sidebar: the syntax panel's snippet list and the switch between its two panels.
import { surroundings } from './surroundings';
import { page } from '../page';
import { applySyntaxEntry } from './commands';
import { syntaxTable } from './syntax-table';

export function buildSyntaxPanel(): void {
  const items = syntaxTable.map((entry) => {
    const item = document.createElement('li');
    item.className = 'syntax-item';
    const name = document.createElement('span');
    name.className = 'syntax-name';
    name.textContent = entry.name;
    const sample = document.createElement('span');
    sample.className = 'syntax-sample';
    sample.textContent = entry.sample;
    item.append(name, sample);
    item.addEventListener('click', () => {
      if (surroundings().richTextActive()) surroundings().richTextCommand(entry.richText);
      else applySyntaxEntry(entry);
    });
    return item;
  });
  page().syntaxList.replaceChildren(...items);
}

export type SidebarPanel = 'outline' | 'syntax';

export function showSidebarPanel(which: SidebarPanel): void {
  const { tabOutline, tabSyntax, outlinePanel, syntaxPanel } = page();
  const outline = which === 'outline';
  tabOutline.classList.toggle('active', outline);
  tabSyntax.classList.toggle('active', !outline);
  outlinePanel.classList.toggle('hidden', !outline);
  syntaxPanel.classList.toggle('hidden', outline);
}
