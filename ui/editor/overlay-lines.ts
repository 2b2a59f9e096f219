// The overlay as a list of rows, one block element per source line, kept in step with the text
// edit by edit. A row holds its line's markup and the line's LF (none after the last line), so
// the overlay's text is the source text and the engine re-lays out only the rows that change.
// Where the rows go in the page (grouped in chunks) is the source pane's business.
import { colourLine, isFenceLine } from './highlight';
import { spliceItems } from './line-arrays';
import { LineTracker } from './line-changes';

/** The row element of one line's markup. */
export function overlayRow(markup: string, last: boolean): string {
  return last ? `<div>${markup}</div>` : `<div>${markup}\n</div>`;
}

/** Rows `start` up to `start + deleteCount` of the previous overlay became `rows`. */
export interface RowSplice {
  start: number;
  deleteCount: number;
  /** Each new row's markup. */
  rows: string[];
}

export class OverlayLines {
  private readonly tracker = new LineTracker();
  /** Each line's markup, without the row around it. */
  private readonly markup: string[] = [''];
  /** Whether a fence is open at the start of line i; one more entry for the end of the text. */
  private readonly fenceOpen: boolean[] = [false, false];

  get lineCount(): number {
    return this.markup.length;
  }

  /** Each row's markup, for the whole overlay. */
  rows(): string[] {
    return this.rowsOf(this.markup, 0);
  }

  /** Follows the text to `next`; the rows to replace, or null when no row changes. */
  update(next: string): RowSplice | null {
    const change = this.tracker.update(next);
    if (change === null) return null;
    const { from, oldTo, newTo } = change;
    const newCount = this.tracker.lineCount;

    const markup: string[] = [];
    const fenceAfter: boolean[] = [];
    let open = this.fenceOpen[from];
    const colour = (index: number) => {
      const line = this.tracker.line(index);
      markup.push(colourLine(line, open));
      if (isFenceLine(line)) open = !open;
      fenceAfter.push(open);
    };
    for (let i = from; i < newTo; i++) colour(i);
    // A fence opened or closed by the edit turns every following line inside out.
    let deleteCount = oldTo - from;
    if (open !== this.fenceOpen[oldTo]) {
      for (let i = newTo; i < newCount; i++) colour(i);
      deleteCount = this.markup.length - from;
    }

    spliceItems(this.markup, from, deleteCount, markup);
    spliceItems(this.fenceOpen, from + 1, deleteCount, fenceAfter);
    return { start: from, deleteCount, rows: this.rowsOf(markup, from) };
  }

  private rowsOf(markup: readonly string[], start: number): string[] {
    const last = this.markup.length - 1;
    return markup.map((line, i) => overlayRow(line, start + i === last));
  }
}
