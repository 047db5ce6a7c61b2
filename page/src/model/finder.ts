// The next place of one needle in a text at or after a position that only grows, for
// scans that go through a text front to back asking for the same needle again and
// again: each stretch of the text is searched once however often it is asked.
export class SubstringScanner {
  #at = -2;

  constructor(
    private readonly text: string,
    private readonly needle: string,
  ) {}

  // -1 when the needle is not in the text at or after `pos`.
  from(pos: number): number {
    if (this.#at !== -1 && this.#at < pos) this.#at = this.text.indexOf(this.needle, pos);
    return this.#at;
  }

  // Whether the needle starts in text[pos, end).
  within(pos: number, end: number): boolean {
    const at = this.from(pos);
    return at >= 0 && at < end;
  }
}
