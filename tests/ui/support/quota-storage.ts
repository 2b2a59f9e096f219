// Local storage as the engine limits it: every key and value summed, a text counted at one byte
// per character while it is all Latin-1 and at two once it is not, and a write over the quota
// refused whole with the engine's exception.
import { LOCAL_STORAGE_QUOTA_BYTES } from '../../../ui/workspace/cache-fit';

const bytes = (text: string) => (/[^\u0000-\u00ff]/.test(text) ? 2 : 1) * text.length;

export class QuotaStorage implements Storage {
  [name: string]: unknown;
  readonly items = new Map<string, string>();
  /** Every write tried, refused ones included, as its key. */
  readonly tried: string[] = [];

  constructor(private readonly quota = LOCAL_STORAGE_QUOTA_BYTES) {}

  get length(): number {
    return this.items.size;
  }
  key(index: number): string | null {
    return [...this.items.keys()][index] ?? null;
  }
  getItem(key: string): string | null {
    return this.items.get(key) ?? null;
  }
  setItem(key: string, value: string): void {
    this.tried.push(key);
    let total = bytes(key) + bytes(value);
    for (const [k, v] of this.items) if (k !== key) total += bytes(k) + bytes(v);
    if (total > this.quota) throw new DOMException('The quota has been exceeded.', 'QuotaExceededError');
    this.items.set(key, value);
  }
  removeItem(key: string): void {
    this.items.delete(key);
  }
  clear(): void {
    this.items.clear();
  }
  /** The bytes the engine would count for everything stored. */
  used(): number {
    let total = 0;
    for (const [k, v] of this.items) total += bytes(k) + bytes(v);
    return total;
  }
}
