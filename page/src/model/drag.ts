// The drag payload of an entry row. Drops can come from anywhere, so a payload is taken
// only when it is exactly what a row of this page puts there.
import { is_valid_tag } from './tags';

export const drag_type = 'application/x-tm';

export interface DragPayload {
  id: string;
  tag: string;
}

const max_payload = 4096;

export function drag_payload_text(id: string, tag: string): string {
  return JSON.stringify({ id, tag });
}

export function parse_drag_payload(text: string, known: (id: string) => boolean): DragPayload | null {
  if (typeof text !== 'string' || text.length === 0 || text.length > max_payload) return null;
  let value: unknown;
  try {
    value = JSON.parse(text);
  } catch {
    return null;
  }
  if (value === null || typeof value !== 'object' || Array.isArray(value)) return null;
  const { id, tag } = value as Record<string, unknown>;
  if (typeof id !== 'string' || id === '' || !known(id)) return null;
  if (typeof tag !== 'string' || (tag !== '' && !is_valid_tag(tag))) return null;
  return { id, tag };
}
