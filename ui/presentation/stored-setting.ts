// Appearance settings in local storage. A setting is applied before it is stored, and a storage
// that refuses to read or write is silent: the setting then lasts until the window closes.

export function readSetting(key: string, fallback: string): string {
  try {
    return localStorage.getItem(key) ?? fallback;
  } catch {
    return fallback;
  }
}

export function writeSetting(key: string, value: string): void {
  try {
    localStorage.setItem(key, value);
  } catch {
    // Quota or a storage that is switched off: nothing to report.
  }
}
