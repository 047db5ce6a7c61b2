// Sets the process's time zone for date tests; Node reads TZ again on every change.
const env = (globalThis as unknown as { process: { env: Record<string, string | undefined> } }).process.env;

export function use_time_zone(tz: string | undefined): void {
  if (tz === undefined) delete env.TZ;
  else env.TZ = tz;
}

export function time_zone(): string | undefined {
  return env.TZ;
}
