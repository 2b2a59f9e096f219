import { fileURLToPath } from 'node:url';
import { defineConfig } from 'vite';

// The page is served from a table compiled into the host: the start-up script, one style sheet,
// the fonts they refer to and the chunks loaded later (the rich-text editor's code and the script
// of the threads that parse long texts for it), all under /assets/ with content-hashed names.
export default defineConfig({
  root: 'ui',
  base: '/',
  resolve: {
    // The math plugin requires KaTeX while the preview imports it: one ES build serves both,
    // so the bundle holds a single copy. Only the bare name is aliased (not katex/dist/...).
    alias: [{ find: /^katex$/, replacement: 'katex/dist/katex.mjs' }],
  },
  build: {
    outDir: process.env.VELUMEN_UI_OUT ?? '../build/ui-dist',
    emptyOutDir: true,
    assetsInlineLimit: 0,
    modulePreload: false,
    cssCodeSplit: false,
    chunkSizeWarningLimit: 4096,
  },
  worker: {
    // A worker has no document: the character references' decoder takes its own table there
    // instead of its browser build, which decodes through an element.
    plugins: () => [
      {
        name: 'decoder-without-document',
        enforce: 'pre' as const,
        resolveId: (source) =>
          source === 'decode-named-character-reference'
            ? fileURLToPath(new URL('./node_modules/decode-named-character-reference/index.js', import.meta.url))
            : null,
      },
    ],
  },
});
