// Files named when the program was started, and the requests of later starts that the host sent
// to this window instead of opening a second one. Each file opens as a recent-list entry does.
import { callCommand, onLaunchRequests } from '../host';
import { openByPath } from './open-save';
import { showStatus } from '../status';

export const REDIRECTED_MESSAGE = '程序已在运行，已切换到此窗口';

interface LaunchRequest {
  files?: unknown;
  redirected?: unknown;
}

let taking: Promise<void> = Promise.resolve();

/** Takes what waits with the host and opens it; requests run one after another, in order. */
export function takeLaunchRequests(): Promise<void> {
  taking = taking.then(takeAndOpen, takeAndOpen);
  return taking;
}

async function takeAndOpen(): Promise<void> {
  let requests: unknown;
  try {
    requests = await callCommand('take_launch_requests');
  } catch {
    return;
  }
  if (!Array.isArray(requests)) return;
  for (const request of requests as LaunchRequest[]) await openRequest(request);
}

async function openRequest(request: LaunchRequest): Promise<void> {
  const files = Array.isArray(request?.files) ? request.files.filter((f): f is string => typeof f === 'string') : [];
  if (files.length === 0) {
    if (request?.redirected === true) showStatus(REDIRECTED_MESSAGE);
    return;
  }
  let refusal: string | null = null;
  for (const path of files) refusal = (await openByPath(path)) ?? refusal;
  // A later file's "opened" message must not hide that an earlier one failed.
  if (refusal !== null) showStatus(refusal);
}

/** Takes launch requests whenever the host says some wait. */
export function listenForLaunchRequests(): void {
  onLaunchRequests(() => void takeLaunchRequests());
}
