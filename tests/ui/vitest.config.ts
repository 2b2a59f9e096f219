import { defineConfig } from 'vitest/config';

export default defineConfig({
  test: {
    root: '.',
    include: ['tests/ui/**/*.test.ts'],
    environment: 'jsdom',
    setupFiles: ['tests/ui/support/jsdom-layout.ts', 'tests/ui/support/pending-writes.ts'],
  },
});
