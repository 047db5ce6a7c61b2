// Row folding is measured in batches: one resize observer watches every row part, and
// rows whose text changed are measured on the next frame. Each batch reads every size
// first and writes after, so a column of rows costs one layout, not one per row.

// Reads the row's sizes and answers what to write.
export type FoldMeasure = () => () => void;

const measures = new Map<Element, FoldMeasure>();
const owners = new Map<Element, Element>();
const pending = new Set<Element>();
let frame = 0;
let observer: ResizeObserver | null = null;

function run(rows: Iterable<Element>): void {
  const writes: Array<() => void> = [];
  for (const row of rows) {
    const measure = measures.get(row);
    if (measure) writes.push(measure());
  }
  for (const write of writes) write();
}

function flush(): void {
  frame = 0;
  const rows = [...pending];
  pending.clear();
  run(rows);
}

function shared_observer(): ResizeObserver | null {
  if (observer || typeof ResizeObserver !== 'function') return observer;
  observer = new ResizeObserver((entries) => {
    const rows = new Set<Element>();
    for (const entry of entries) {
      const row = owners.get(entry.target);
      if (row) rows.add(row);
    }
    run(rows);
  });
  return observer;
}

// Watches the row and its parts; answers the function that stops watching.
export function watch_fold(row: Element, parts: Array<Element | null>, measure: FoldMeasure): () => void {
  measures.set(row, measure);
  const watcher = shared_observer();
  const watched = [row, ...parts].filter((part): part is Element => part !== null);
  for (const part of watched) {
    owners.set(part, row);
    watcher?.observe(part);
  }
  if (!watcher) run([row]);
  return () => {
    measures.delete(row);
    pending.delete(row);
    for (const part of watched) {
      owners.delete(part);
      watcher?.unobserve(part);
    }
  };
}

// Measures the row again on the next frame, with every other row asked for meanwhile.
export function remeasure_fold(row: Element): void {
  pending.add(row);
  if (frame || typeof requestAnimationFrame !== 'function') return;
  frame = requestAnimationFrame(flush);
}
