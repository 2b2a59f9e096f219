import { defineConfig } from 'vitest/config';

// Hostile, oversized and concurrent use of the real program, under Xvfb like the end-to-end layer
// and with its helpers (tests/e2e/app.ts, page.ts). One file at a time.
export default defineConfig({
  test: {
    root: '.',
    include: ['tests/robustness/**/*.e2e.ts', 'tests/robustness/**/*.test.ts'],
    environment: 'node',
    globalSetup: ['tests/e2e/global-setup.ts'],
    fileParallelism: false,
    testTimeout: 120_000,
    hookTimeout: 90_000,
  },
});
