// What the rich-text editor does ahead of typing after a load (finding headings, looking through
// lists, writing each block's Markdown), in short slices while the page is idle. A change report
// that comes meanwhile waits for the slices to end: its Markdown would otherwise write every block
// not written yet in one task (1-2 s at 1 MB, for an edit typed just after the load).
export class WorkAhead {
  #timer: ReturnType<typeof setTimeout> | undefined;
  #reportWaiting = false;

  constructor(private readonly report: () => void) {}

  /**
   * Runs `slice` in tasks of its own until it returns true, in place of any work begun before. A
   * load settles the report, so a waiting one is dropped.
   */
  start(slice: () => boolean): void {
    clearTimeout(this.#timer);
    this.#reportWaiting = false;
    const run = () => {
      if (!slice()) {
        this.#timer = setTimeout(run, 0);
        return;
      }
      this.#timer = undefined;
      if (this.#reportWaiting) {
        this.#reportWaiting = false;
        this.report();
      }
    };
    this.#timer = setTimeout(run, 0);
  }

  /** The change report: now, or once the work ahead is done. */
  reportChange(): void {
    if (this.#timer === undefined) this.report();
    else this.#reportWaiting = true;
  }
}
