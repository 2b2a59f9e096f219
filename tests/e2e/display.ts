// A private X display for the tests, unless one is given.
import { spawn, type ChildProcess } from 'node:child_process';

let server: ChildProcess | null = null;
let display: string | null = null;

export async function ensureDisplay(): Promise<string> {
  if (display) return display;
  if (process.env.VELUMEN_E2E_DISPLAY) return (display = process.env.VELUMEN_E2E_DISPLAY);
  server = spawn('Xvfb', ['-displayfd', '1', '-screen', '0', '1600x1000x24', '-nolisten', 'tcp'], {
    stdio: ['ignore', 'pipe', 'ignore'],
  });
  const number = await new Promise<string>((resolve, reject) => {
    let text = '';
    server!.stdout!.on('data', (chunk: Buffer) => {
      text += chunk.toString();
      if (text.includes('\n')) resolve(text.trim());
    });
    server!.on('exit', (code) => reject(new Error(`Xvfb exited with ${code}`)));
  });
  display = `:${number}`;
  process.on('exit', () => server?.kill());
  return display;
}

export function stopDisplay(): void {
  server?.kill();
  server = null;
  display = null;
}
