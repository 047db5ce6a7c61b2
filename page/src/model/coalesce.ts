// Gathers a stream of values into one write: the last value is written once the stream
// has been quiet for a moment, or at once when asked. A colour picker reports every
// position of a drag; the settings file is written once for the colour chosen.
export class TrailingWrite<T> {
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
    clearTimeout(this.#timer);
    this.#timer = setTimeout(() => this.flush(), this.quiet_ms);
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
