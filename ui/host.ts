// The page's only door to the host. Feature code imports these functions and never touches
// the global that the host installs, so tests can hand in a fake.

export interface DragDropRecord {
  type: 'enter' | 'over' | 'drop' | 'leave';
  paths?: string[];
  position?: { x: number; y: number };
}

export interface HostFacilities {
  callCommand(name: string, args?: Record<string, unknown>): Promise<unknown>;
  subscribeDragDrop(handler: (record: DragDropRecord) => void): Promise<() => void>;
  localFileAddress(path: string): string;
}

declare global {
  interface Window {
    velumenHost?: HostFacilities;
  }
}

let override: HostFacilities | null = null;

/** Replaces the host for tests. */
export function useHost(fake: HostFacilities | null): void {
  override = fake;
}

function host(): HostFacilities {
  const found = override ?? window.velumenHost;
  if (!found) throw new Error('host facilities are missing');
  return found;
}

export function callCommand<T = unknown>(name: string, args?: Record<string, unknown>): Promise<T> {
  return host().callCommand(name, args ?? {}) as Promise<T>;
}

export function subscribeDragDrop(handler: (record: DragDropRecord) => void): Promise<() => void> {
  return host().subscribeDragDrop(handler);
}

export function localFileAddress(path: string): string {
  return host().localFileAddress(path);
}

/** The page function the host calls, and waits for a little, before it closes the window. */
export const WINDOW_CLOSING_CALL = '__velumenBeforeClose';

declare global {
  interface Window {
    [WINDOW_CLOSING_CALL]?: () => void;
  }
}

/** Runs `handler` when the window is about to close; the host waits for it, but only briefly. */
export function onWindowClosing(handler: () => void): void {
  window[WINDOW_CLOSING_CALL] = handler;
}
