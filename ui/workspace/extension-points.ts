// Operations that other parts of the workspace own and that start-up, the content-change
// pipeline and the tabs call at fixed places. Each owner hands its functions in with
// `provide` before start-up runs; until then the place is simply skipped.

export interface ExtensionPoints {
  /** Start-up: the toolbar, find bar, dialog controls and the window's keyboard map. */
  attachControls(): void;
  /** Start-up: the stored colour theme. */
  applyStoredTheme(): void;
  /** Start-up: the stored display mode. */
  applyStoredDisplayMode(): void;
  /** Start-up: the stored font size, font family and line height, in this order. */
  applyStoredTypography(): void;
  /** Before start-up: a promise when the tab cache needs the host's file read first. */
  loadTabCacheOverflow(): Promise<void> | undefined;
  /** Start-up: fills the document list from the tab cache; true when it succeeded. */
  restoreTabCache(): boolean;
  /** Start-up, after a successful restore: its status message. */
  showRestoreMessage(): void;
  /** Start-up, last of the restore: says so when the host's file of the cache could not be used. */
  reportRestoreProblem(): void;
  /** Start-up, after the documents are shown, not awaited: files named at start and by later starts. */
  takeLaunchRequests(): Promise<void>;
  /** Start-up, last and not awaited: the rich-text editor. */
  createWysiwygEditor(): Promise<void>;
  /** Every tick of the external-change poll. */
  externalChangeCheck(): void;
  /** Writes every open document to local storage (the source text is stored first by the caller). */
  writeTabCache(): void;
  /** Restarts the autosave countdown. */
  armAutosave(): void;
  /** Compares the document just shown with its file (a first stamp when it has none); never awaited by the tabs. */
  checkShownFile(): Promise<void>;
  isWysiwygActive(): boolean;
  takeWysiwygEdits(): void;
  loadWysiwyg(text: string): void;
  /** Enters the rich-text editor for "wysiwyg" and leaves it for any other display mode. */
  switchWysiwyg(mode: string): void;
  /** Lets the rich-text editor take edits, or refuse them while the conflict dialog waits. */
  setWysiwygEditable(editable: boolean): void;
  /** The editor font size in whole pixels. */
  editorFontSize(): number;
}

const provided: Partial<ExtensionPoints> = {};

export function provide(points: Partial<ExtensionPoints>): void {
  Object.assign(provided, points);
}

/** Forgets everything provided; for tests. */
export function clearProvided(): void {
  for (const key of Object.keys(provided)) delete provided[key as keyof ExtensionPoints];
}

export const later: Readonly<Partial<ExtensionPoints>> = provided;

export function isWysiwygActive(): boolean {
  return provided.isWysiwygActive?.() ?? false;
}

export const DEFAULT_EDITOR_FONT_SIZE = 14;

export function editorFontSize(): number {
  return provided.editorFontSize?.() ?? DEFAULT_EDITOR_FONT_SIZE;
}
