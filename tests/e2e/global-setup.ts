// One virtual display for the whole run, started before the test files and stopped after them.
import { spawn } from 'node:child_process';

export default async function setup(): Promise<() => void> {
  if (process.env.VELUMEN_E2E_DISPLAY) return () => undefined;
  const server = spawn('Xvfb', ['-displayfd', '1', '-screen', '0', '1600x1000x24', '-nolisten', 'tcp'], {
    stdio: ['ignore', 'pipe', 'ignore'],
  });
  const number = await new Promise<string>((resolve, reject) => {
    let text = '';
    server.stdout!.on('data', (chunk: Buffer) => {
      text += chunk.toString();
      if (text.includes('\n')) resolve(text.trim());
    });
    server.on('exit', (code) => reject(new Error(`Xvfb exited with ${code}`)));
  });
  // The test workers start after this and inherit the variable.
  process.env.VELUMEN_E2E_DISPLAY = `:${number}`;
  return () => {
    server.kill();
  };
}
