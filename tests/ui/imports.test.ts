// The front end's dependencies point one way: the composition root, then the workspace, then the
// surfaces, then what they share; and no module reaches itself through its imports.
import path from 'node:path';
import { describe, expect, it } from 'vitest';
import { importCircles, readImportGraph, type ImportGraph } from './support/import-graph';

const graph = readImportGraph(path.resolve(__dirname, '../../ui'));

describe('the circle check', () => {
  const from = (edges: Record<string, string[]>): ImportGraph => new Map(Object.entries(edges));

  it.each([
    ['a chain', { a: ['b'], b: ['c'], c: [] }, []],
    ['a module importing itself', { a: ['a'] }, [['a', 'a']]],
    ['two modules importing each other', { a: ['b'], b: ['a'] }, [['a', 'b', 'a']]],
    ['a long way round beside a chain', { a: ['b', 'x'], b: ['c'], c: ['d'], d: ['b'], x: [] }, [['b', 'c', 'd', 'b']]],
  ])('finds %s', (_, edges, circles) => {
    expect(importCircles(from(edges))).toEqual(circles);
  });

  it('reads the imports of the front end', () => {
    expect(graph.get('main')).toContain('workspace/startup');
    expect(graph.size).toBeGreaterThan(50);
  });
});

describe('the front end', () => {
  it('has no circle of imports', () => {
    expect(importCircles(graph)).toEqual([]);
  });

  // What each folder may import besides itself, from the top down; the base modules in ui/
  // itself (the bridge, paths, the page's elements, the status line) serve every folder. The
  // preview shows the source pane's text; the display modes switch the surfaces.
  const allowed: Record<string, string[]> = {
    workspace: ['presentation', 'export', 'source', 'preview', 'wysiwyg', 'markdown'],
    presentation: ['source', 'preview', 'wysiwyg', 'markdown'],
    export: ['presentation', 'markdown'],
    preview: ['source', 'markdown'],
    source: ['markdown'],
    wysiwyg: ['markdown'],
    markdown: [],
  };

  it.each(Object.keys(allowed))('%s imports only from the layers below it', (folder) => {
    const reachedUp = [...graph]
      .filter(([module]) => module.startsWith(`${folder}/`))
      .flatMap(([module, targets]) =>
        targets
          .filter((target) => target.includes('/') && !target.startsWith(`${folder}/`))
          .filter((target) => !allowed[folder].includes(target.split('/')[0]))
          .map((target) => `${module} → ${target}`),
      );
    expect(reachedUp).toEqual([]);
  });
});
