// The one text form of a failure: a command failure arrives as a string and is shown as
// it came; an error raised on the page is shown as its message alone.
export function error_text(error: unknown): string {
  if (typeof error === 'string') return error;
  if (error instanceof Error) return error.message;
  if (error && typeof error === 'object' && typeof (error as { message?: unknown }).message === 'string') {
    return (error as { message: string }).message;
  }
  return String(error);
}
