// Paces a stream of values into writes: the first value of a burst starts the quiet
// period, whose end writes the latest value; a longer stream so writes once per period
// and never loses its last value. A colour picker reports every position of a drag: the
// settings file follows it a few times a second, not once per position nor only at the end.
export class PacedWrite<T> {
  #timer: ReturnType<typeof setTimeout> | undefined;
  #value: T | undefined;
  #waiting = false;

  constructor(
    private readonly write: (value: T) => void,
    private readonly quiet_ms = 300,
  ) {}

  push(value: T): void {
    this.#value = value;
    this.#waiting = true;
    this.#timer ??= setTimeout(() => this.flush(), this.quiet_ms);
  }

  flush(): void {
    clearTimeout(this.#timer);
    this.#timer = undefined;
    if (!this.#waiting) return;
    this.#waiting = false;
    this.write(this.#value as T);
  }

  cancel(): void {
    clearTimeout(this.#timer);
    this.#timer = undefined;
    this.#waiting = false;
  }
}
