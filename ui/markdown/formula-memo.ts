// A memory of typeset formulas. Typing in a paragraph renders it again on every keystroke, and
// its formulas, mostly unchanged, must not be typeset again each time: the memory keeps the most
// recently used ones and grows to at least twice the most formulas one block asked for, so a
// block's working set always fits, however many formulas it has.

export const MIN_KEPT = 2000;

export class FormulaMemo {
  private readonly kept = new Map<string, string>();
  private capacity = MIN_KEPT;
  private askedInBlock = 0;

  constructor(private readonly typeset: (tex: string, displayMode: boolean) => string) {}

  /** How many formulas it keeps at most, now. */
  get limit(): number {
    return this.capacity;
  }

  get size(): number {
    return this.kept.size;
  }

  /** A block starts rendering: the formulas it asks for are counted from here. */
  startBlock(): void {
    this.askedInBlock = 0;
  }

  get(tex: string, displayMode: boolean): string {
    this.askedInBlock++;
    if (this.askedInBlock * 2 > this.capacity) this.capacity = this.askedInBlock * 2;
    const key = (displayMode ? 'display:' : 'inline:') + tex;
    const known = this.kept.get(key);
    if (known !== undefined) {
      // A hit moves to the end, so the least recently used entry is always the first.
      this.kept.delete(key);
      this.kept.set(key, known);
      return known;
    }
    const html = this.typeset(tex, displayMode);
    if (this.kept.size >= this.capacity) this.kept.delete(this.kept.keys().next().value!);
    this.kept.set(key, html);
    return html;
  }
}
