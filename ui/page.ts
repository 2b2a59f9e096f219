// Every element of the window document, looked up once at start-up. The page and this table
// change together; a missing id is a build fault and stops start-up with a clear message.

const ids = {
  filename: 'filename',
  btnOpen: 'btn-open',
  btnRecent: 'btn-recent',
  btnSave: 'btn-save',
  btnSaveAs: 'btn-save-as',
  btnExportHtml: 'btn-export-html',
  btnExportPdf: 'btn-export-pdf',
  modeSelect: 'mode-select',
  themeSelect: 'theme-select',
  fontDown: 'font-down',
  fontSizeLabel: 'font-size-label',
  fontUp: 'font-up',
  btnSettings: 'btn-settings',
  btnZen: 'btn-zen',
  tabs: 'tabs',
  btnNewTab: 'btn-new-tab',
  findbar: 'findbar',
  findInput: 'find-input',
  findCount: 'find-count',
  findPrev: 'find-prev',
  findNext: 'find-next',
  replaceInput: 'replace-input',
  replaceOne: 'replace-one',
  replaceAll: 'replace-all',
  btnReplaceToggle: 'btn-replace-toggle',
  findClose: 'find-close',
  editor: 'editor',
  tabOutline: 'tab-outline',
  tabSyntax: 'tab-syntax',
  outlinePanel: 'outline-panel',
  outlineList: 'outline-list',
  syntaxPanel: 'syntax-panel',
  syntaxList: 'syntax-list',
  sourcePane: 'source-pane',
  source: 'source',
  previewPane: 'preview-pane',
  preview: 'preview',
  milkdownPane: 'milkdown-pane',
  milkdown: 'milkdown',
  status: 'status',
  saveEncoding: 'save-encoding',
  btnZenExit: 'btn-zen-exit',
  conflictModal: 'conflict-modal',
  conflictFilename: 'conflict-filename',
  conflictKeep: 'conflict-keep',
  conflictReload: 'conflict-reload',
  confirmModal: 'confirm-modal',
  confirmTitle: 'confirm-title',
  confirmDesc: 'confirm-desc',
  confirmCancel: 'confirm-cancel',
  confirmOk: 'confirm-ok',
  closeModal: 'close-modal',
  closeDesc: 'close-desc',
  closeSave: 'close-save',
  closeDiscard: 'close-discard',
  closeCancel: 'close-cancel',
  settingsModal: 'settings-modal',
  fontFamilySelect: 'font-family-select',
  lineHeightSelect: 'line-height-select',
  settingsClose: 'settings-close',
  recentModal: 'recent-modal',
  recentList: 'recent-list',
  recentClose: 'recent-close',
  btnShortcuts: 'btn-shortcuts',
  shortcutsModal: 'shortcuts-modal',
  shortcutsList: 'shortcuts-list',
  shortcutsClose: 'shortcuts-close',
} as const;

type Key = keyof typeof ids;

interface Typed {
  modeSelect: HTMLSelectElement;
  themeSelect: HTMLSelectElement;
  fontFamilySelect: HTMLSelectElement;
  lineHeightSelect: HTMLSelectElement;
  findInput: HTMLInputElement;
  replaceInput: HTMLInputElement;
}

export type Page = { readonly [K in Key]: K extends keyof Typed ? Typed[K] : HTMLElement };

let current: Page | null = null;

export function lookUpPage(doc: Document = document): Page {
  const found: Record<string, HTMLElement> = {};
  const missing: string[] = [];
  for (const [key, id] of Object.entries(ids)) {
    const element = doc.getElementById(id);
    if (element) found[key] = element;
    else missing.push(id);
  }
  if (missing.length > 0) throw new Error(`page elements missing: #${missing.join(', #')}`);
  current = found as unknown as Page;
  return current;
}

export function page(): Page {
  if (!current) throw new Error('page elements have not been looked up yet');
  return current;
}
