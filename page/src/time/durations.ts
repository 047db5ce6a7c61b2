// How focus times read: a running clock, a short duration and a time of day. The forms
// are the same in both languages.

const two = (n: number) => String(n).padStart(2, '0');

// "MM:SS", and "H:MM:SS" from the first hour on.
export function format_clock(ms: number): string {
  const seconds = Math.floor(Math.max(0, ms) / 1000) || 0;
  const hours = Math.floor(seconds / 3600);
  const clock = `${two(Math.floor(seconds / 60) % 60)}:${two(seconds % 60)}`;
  return hours > 0 ? `${hours}:${clock}` : clock;
}

// "1h 05m", "12m", "40s" (at least "1s" for any time at all), "0m" for none.
export function format_duration(ms: number): string {
  if (!(ms > 0)) return '0m';
  const minutes = Math.floor(ms / 60_000);
  if (minutes >= 60) return `${Math.floor(minutes / 60)}h ${two(minutes % 60)}m`;
  if (minutes >= 1) return `${minutes}m`;
  return `${Math.max(1, Math.floor(ms / 1000))}s`;
}

// Local "HH:MM" of an epoch time.
export function format_hour_minute(ms: number): string {
  const time = new Date(ms);
  return `${two(time.getHours())}:${two(time.getMinutes())}`;
}
