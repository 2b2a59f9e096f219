// The rich-text (WYSIWYG) editor: loaded from the source text on entry and whenever another
// document is shown, and writing its edits back into the source text as Markdown. The source
// text stays the one text everything else reads.
//
// The baseline is the editor's own Markdown right after the last load or take. Comparing against
// it (never against the source text) is what lets a user enter and leave without typing and get
// their text back to the character, however differently the editor would write it. It is written
// only when needed: while the editor still holds the very document it was taken from, nothing can
// be pending, and a load does not pay for writing a document nobody edited.
import { page } from '../page';
import type { SurfaceFactory, TextPlace, WysiwygSurface } from './surface-contract';
import type { RichTextCommand } from './command-names';
import { showStatus } from '../status';
import { needFormulaStyles } from '../markdown/formula-styles';
import { firstBlocksCut } from '../markdown/cuts';
import { nestingDepth, WYSIWYG_DEPTH_LIMIT } from '../markdown/nesting-depth';

/** What the workspace hands the editor when it builds it: the editor reports through this. */
export interface WysiwygSurroundings {
  /** The source text, which entering loads. */
  sourceText(): string;
  /** An edit's Markdown, to become the source text and the active document's text. */
  took(markdown: string): void;
  /** The editor was left: the views it stood in for catch up with the source text. */
  left(): void;
  /** Where the user is in the source pane, which entering keeps. */
  sourcePlace(): TextPlace;
  /** Leaving keeps the place: the source pane shows it. */
  restorePlace(place: TextPlace): void;
}


export const WYSIWYG_MODE = 'wysiwyg';
export const CREATION_FAILED = 'Milkdown 初始化失败：';
export const LOAD_FAILED = '所见即所得无法显示此文档：';
export const TOO_DEEP = `嵌套超过 ${WYSIWYG_DEPTH_LIMIT} 层，请在源码中编辑`;

/**
 * Texts this long are loaded in steps: their start at once, the rest parsed off the page's thread
 * and appended in short steps (parsing a megabyte held the page for 2.6 s). Shorter ones from
 * `SHOWN_FIRST_FROM` on too, where their first blocks can be shown before the rest: loaded whole,
 * 100 KB held the page for 0.6-0.9 s before its first frame.
 */
export const LOAD_IN_STEPS_FROM = 150_000;
const SHOWN_FIRST_FROM = 50_000;

const loadsInSteps = (text: string): boolean =>
  text.length >= LOAD_IN_STEPS_FROM || (text.length >= SHOWN_FIRST_FROM && firstBlocksCut(text) !== -1);

let surface: WysiwygSurface | null = null;
let around: WysiwygSurroundings | null = null;
let creating = false;
let active = false;
/** The document the baseline is of, and its Markdown once written. */
let baselineRevision: unknown = undefined;
let baselineText: string | null = '';
let editable = true;
/** True after a load the editor could not show: it holds no document of ours, so nothing is taken. */
let unloaded = false;
/** True while a long text loads in steps: the editor holds part of it, and nothing is taken from it. */
let loadingInSteps = false;
/** Set while a long text loads in steps: completes the load at once if it was edited; true then. */
let completeLoad: (() => boolean) | null = null;
/** Counts loads, so a long load that ends after a later one (or leaving) is dropped. */
let loads = 0;

export function isWysiwygActive(): boolean {
  return active && surface !== null;
}

/** Hands a step's duration to a benchmark when one listens (see the pipeline's timings). */
function timed(step: string, run: () => void): void {
  const timings = window.velumenPipelineTimings;
  if (!timings) return run();
  const start = performance.now();
  try {
    run();
  } finally {
    timings.record(step, performance.now() - start);
  }
}

function setBaseline(revision: unknown, text: string | null): void {
  baselineRevision = revision;
  baselineText = text;
}

function baseline(current: WysiwygSurface): string {
  baselineText ??= current.markdown(baselineRevision);
  return baselineText;
}

function setEmptyMarker(text: string): void {
  page().milkdown.toggleAttribute('data-empty', text.trim() === '');
}

function applyEditable(): void {
  surface?.setEditable(editable && !unloaded);
}

/** Builds the editor once; a failure leaves it absent for the rest of the run. */
export async function createWysiwygEditor(surroundings: WysiwygSurroundings, factory?: SurfaceFactory): Promise<void> {
  if (surface || creating) return;
  creating = true;
  around = surroundings;
  try {
    // Imported here, so a module that fails to load counts as a failed creation, and this
    // logic can be tested without the editor library.
    const build = factory ?? (await import('./surface')).createMilkdownSurface;
    needFormulaStyles();
    const created = await build({ onChange: onChangeReport, editable });
    // The conflict dialog may have opened or closed while the editor was being built.
    created.setEditable(editable);
    surface = created;
    setBaseline(created.revision(), null);
  } catch (error) {
    console.error(CREATION_FAILED, error);
    return;
  } finally {
    creating = false;
  }
  // Start-up showed the active document before calling us, so the source text is its text.
  if (page().editor.classList.contains(`mode-${WYSIWYG_MODE}`)) enterWysiwyg();
}

/** Before the panes change: the editor notes what it shows, while it still shows it. */
export function beforePanesChange(): void {
  if (surface && active && !unloaded) surface.notePlace();
}

export function switchWysiwyg(mode: string): void {
  if (!surface) return;
  if (mode === WYSIWYG_MODE && !active) enterWysiwyg();
  else if (mode !== WYSIWYG_MODE && active) leaveWysiwyg();
}

function enterWysiwyg(): void {
  const place = around!.sourcePlace();
  loadWysiwyg(around!.sourceText(), true);
  active = true;
  surface?.revealPlace(place);
}

function leaveWysiwyg(): void {
  timed('takeOnLeaving', takeWysiwygEdits);
  let place: ReturnType<WysiwygSurface['placeInText']> = null;
  timed('placeOnLeaving', () => {
    place = unloaded || loadingInSteps ? null : (surface?.placeInText() ?? null);
  });
  active = false;
  // Entering loads the source text again, so the editor's drawing is of no use while away. Its
  // pane is hidden by now: dropping it costs the engine far less than keeping it hidden (a
  // megabyte's drawing held the first frame after leaving for over a second).
  timed('unloadOnLeaving', () => load(''));

  // The preview, statistics and outline were left alone while the editor was in use.
  timed('panesOnLeaving', () => around!.left());
  if (place) timed('restorePlaceOnLeaving', () => around!.restorePlace(place!));
}

/** Loads a text into the editor; with `focus`, the editor takes the focus once it shows the text. */
export function loadWysiwyg(text: string, focus = false): void {
  if (loadsInSteps(text)) return loadInSteps(text, focus);
  timed('loadWysiwyg', () => load(text));
  if (focus) surface?.focus();
}

function load(text: string): void {
  if (!surface) return;
  loads++;
  setLoadingInSteps(false);
  try {
    // Deeper text would hold the window for seconds to minutes: it is refused like a failed load.
    if (nestingDepth(text) > WYSIWYG_DEPTH_LIMIT) throw new Error(TOO_DEEP);
    surface.load(text);
    loaded(text);
  } catch (error) {
    refuse(error);
  }
}

/**
 * A long text is parsed mostly off the page's thread, which stays free meanwhile: the editor
 * shows the text's start at once and takes edits of it, nothing is taken from it before the whole
 * is in (a take then brings the rest in at once when there is an edit to take), and a later load
 * wins.
 */
function loadInSteps(text: string, focus: boolean): void {
  const current = surface;
  if (!current) return;
  const mine = ++loads;
  const started = performance.now();
  const settle = (done: () => void) => {
    if (mine !== loads || current !== surface || !loadingInSteps) return;
    setLoadingInSteps(false);
    done();
    window.velumenPipelineTimings?.record('loadWysiwygInSteps', performance.now() - started);
  };
  let steps: Promise<unknown>;
  try {
    if (nestingDepth(text) > WYSIWYG_DEPTH_LIMIT) throw new Error(TOO_DEEP);
    setLoadingInSteps(true);
    // Never leave another document's text in the editor meanwhile; nor the placeholder, as the
    // text is not empty.
    current.load('');
    setBaseline(current.revision(), null);
    setEmptyMarker(text);
    steps = current.loadInSteps(text);
  } catch (error) {
    setLoadingInSteps(false);
    refuse(error);
    return;
  }
  window.velumenPipelineTimings?.record('loadWysiwyg', performance.now() - started);
  if (focus) current.focus();
  completeLoad = () => {
    const whole = current.completeEditedLoad();
    if (whole === null) return false;
    settle(() => loaded(text, whole));
    return true;
  };
  steps.then(
    (whole) => whole !== null && settle(() => loaded(text, whole)),
    (error) => settle(() => refuse(error)),
  );
}

function setLoadingInSteps(value: boolean): void {
  loadingInSteps = value;
  if (!value) completeLoad = null;
  // For those who wait for the whole document (tests). No style may depend on it: a change of
  // the editor's own attributes made the engine style every block of a long document again.
  page().milkdown.toggleAttribute('data-loading', value);
}

/** The editor holds the text whole, as `revision`; an edit made since is reported as any other. */
function loaded(text: string, revision = surface?.revision()): void {
  if (!surface) return;
  setBaseline(revision, null);
  unloaded = false;
  applyEditable();
  setEmptyMarker(text);
}

function refuse(error: unknown): void {
  if (!surface) return;
  // Never leave another document's text in the editor, where typing would carry it over.
  unloaded = true;
  try {
    surface.load('');
    setBaseline(surface.revision(), null);
  } catch {
    // The empty document always loads; if even that fails, the refusal below still holds.
  }
  showStatus(LOAD_FAILED + (error instanceof Error ? error.message : String(error)));
  applyEditable();
  setEmptyMarker('');
}

/** Brings a pending edit of the editor into the source text; does nothing when there is none. */
export function takeWysiwygEdits(): void {
  if (!surface || !active || unloaded) return;
  // Edits made while a long text loads are taken once the whole is in, at once if need be.
  if (loadingInSteps && !completeLoad?.()) return;
  // The document is the one of the last load or take: nothing to take, and the marker still holds.
  if (surface.revision() === baselineRevision) return;
  let markdown: string;
  try {
    markdown = surface.markdown();
  } catch {
    // The source text keeps the last text that could be written; nothing is lost.
    return;
  }
  // Whoever reads the editor first (a report, a tab cache write) also settles the placeholder.
  setEmptyMarker(markdown);
  takeMarkdown(surface, markdown);
}

function takeMarkdown(current: WysiwygSurface, markdown: string): void {
  const revision = current.revision();
  if (markdown === baseline(current)) {
    setBaseline(revision, markdown);
    return;
  }
  setBaseline(revision, markdown);
  around!.took(markdown);
}

function onChangeReport(): void {
  timed('changeReport', report);
}

function report(): void {
  // The editor holds part of a long text: its Markdown would be written for nothing (the end of
  // the load reports edits made meanwhile), at the cost of every block appended so far.
  if (!surface || loadingInSteps) return;
  let markdown: string;
  try {
    markdown = surface.markdown();
  } catch {
    return;
  }
  setEmptyMarker(markdown);
  if (active && !unloaded) takeMarkdown(surface, markdown);
}

/** Runs a formatting command of the syntax panel or a shortcut in the editor, when it takes edits. */
export function runWysiwygCommand(name: RichTextCommand): void {
  if (!surface || !active || unloaded || !editable) return;
  surface.command(name);
}

/** Brings the `ordinal`-th heading to the top of the editor, when the editor shows the document. */
export function revealWysiwygHeading(ordinal: number): void {
  if (!surface || !active || unloaded) return;
  surface.revealHeading(ordinal);
}

/** Remembered, so an editor created later starts in the state last asked for. */
export function setWysiwygEditable(value: boolean): void {
  editable = value;
  applyEditable();
}

/** Forgets the editor and every flag; for tests. */
export function resetWysiwyg(): void {
  surface = null;
  around = null;
  creating = false;
  active = false;
  setBaseline(undefined, '');
  editable = true;
  unloaded = false;
  loadingInSteps = false;
  completeLoad = null;
}
