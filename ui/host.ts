// The page's only door to the host. Feature code imports these functions and never touches
// the global that the host installs, so tests can hand in a fake.

export interface DragDropRecord {
  type: 'enter' | 'over' | 'drop' | 'leave';
  paths?: string[];
  position?: { x: number; y: number };
}

export interface HostFacilities {
  /** `textBeside` names a long text argument to send beside the call's JSON rather than inside it. */
  callCommand(name: string, args?: Record<string, unknown>, textBeside?: string): Promise<unknown>;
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

export function callCommand<T = unknown>(
  name: string,
  args?: Record<string, unknown>,
  textBeside?: string,
): Promise<T> {
  const facilities = host();
  const call = textBeside === undefined ? facilities.callCommand(name, args ?? {}) : facilities.callCommand(name, args ?? {}, textBeside);
  return call as Promise<T>;
}

/** The host rejects with its plain error text; anything else is shown as best it can be. */
export function errorText(error: unknown): string {
  if (typeof error === 'string') return error;
  if (error instanceof Error) return error.message;
  return String(error);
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
    [WINDOW_CLOSING_CALL]?: () => void | Promise<void>;
  }
}

/**
 * Runs `handler` when the window is about to close; the host waits for it, and for the promise
 * it may answer, but only briefly.
 */
export function onWindowClosing(handler: () => void | Promise<void>): void {
  window[WINDOW_CLOSING_CALL] = handler;
}

/** The page function the host calls when files to open, or a later start, wait to be taken. */
export const LAUNCH_REQUESTS_CALL = '__velumenLaunchRequests';

declare global {
  interface Window {
    [LAUNCH_REQUESTS_CALL]?: () => void;
  }
}

/** Runs `handler` whenever the host has launch requests waiting (the command `take_launch_requests`). */
export function onLaunchRequests(handler: () => void): void {
  window[LAUNCH_REQUESTS_CALL] = handler;
}
