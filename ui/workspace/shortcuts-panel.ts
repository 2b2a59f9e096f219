// The panel that lists the keyboard map's shortcuts. It is handed the list, made from the map's
// own tables, so what it shows is what the keys do.
import { page } from '../page';
import { closeSettings, isSettingsOpen } from '../presentation/typography';

export interface ShortcutEntry {
  keys: string;
  label: string;
}

export function showShortcutPanel(list: readonly ShortcutEntry[], doc: Document = document): void {
  const { shortcutsModal, shortcutsList, shortcutsClose } = page();
  // Opened from the settings dialog, it takes that dialog's place.
  if (isSettingsOpen()) closeSettings();
  const rows = list.map(({ keys, label }) => {
    const row = doc.createElement('tr');
    const key = doc.createElement('td');
    const kbd = doc.createElement('kbd');
    kbd.textContent = keys;
    key.append(kbd);
    const what = doc.createElement('td');
    what.textContent = label;
    row.append(key, what);
    return row;
  });
  shortcutsList.replaceChildren(...rows);
  shortcutsModal.classList.remove('hidden');
  shortcutsClose.focus();
}

export function closeShortcuts(): void {
  page().shortcutsModal.classList.add('hidden');
}

export function isShortcutsOpen(): boolean {
  return !page().shortcutsModal.classList.contains('hidden');
}
