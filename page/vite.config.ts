// The page build. The shell serves dist/ from the root of its own URL scheme, so the
// built page asks for "/assets/..." and holds exactly one module script and one
// stylesheet. Nothing may be inlined: the shell's policy allows scripts only by 'self'
// and by the hash of each script file.
import { defineConfig } from 'vite';

export default defineConfig({
  base: '/',
  oxc: {
    jsx: { runtime: 'automatic', importSource: 'preact' },
  },
  build: {
    outDir: 'dist',
    assetsDir: 'assets',
    emptyOutDir: true,
    // The polyfill is an inline script, which the policy would refuse.
    modulePreload: { polyfill: false },
    // Fonts and images stay files of their own rather than data URLs in the bundle.
    assetsInlineLimit: 0,
    sourcemap: false,
    rolldownOptions: {
      output: { codeSplitting: false },
    },
  },
  server: { port: 1420, strictPort: true },
});
