// The page's write queue. The native side does not order calls, so every write to the
// notes folder waits for the one before it to settle; a failed job must not jam the
// jobs behind it, and its failure goes to its own caller only.

export class WriteQueue {
  // Settles after every job queued so far; never rejects.
  private tail: Promise<void> = Promise.resolve();

  enqueue<T>(job: () => T | Promise<T>): Promise<T> {
    const run = this.tail.then(job);
    this.tail = run.then(
      () => undefined,
      () => undefined,
    );
    return run;
  }

  // Resolves once every job queued before this call has settled.
  idle(): Promise<void> {
    return this.tail;
  }
}
