// The JSON text of the recovery record {id, text, base}, the same as JSON.stringify gives,
// made without reading the editor's whole text at every change: the editor's text is a
// tree of blocks of lines that a change leaves shared but for the blocks it touches, so
// each block's JSON is kept with it, and the base's with the base.
import type { Text } from '@codemirror/state';

const block_json = new WeakMap<Text, string>();

// The JSON of a text, without its quotes.
function text_json(text: Text): string {
  if (text.children) return text.children.map(text_json).join('\\n');
  let json = block_json.get(text);
  if (json === undefined) {
    json = JSON.stringify(text.sliceString(0)).slice(1, -1);
    block_json.set(text, json);
  }
  return json;
}

let last_base: { base: string; json: string } | undefined;

function base_json(base: string): string {
  if (last_base?.base !== base) last_base = { base, json: JSON.stringify(base) };
  return last_base.json;
}

export function recover_record_json(id: string, text: string | Text, base: string): string {
  const typed = typeof text === 'string' ? JSON.stringify(text) : `"${text_json(text)}"`;
  return `{"id":${JSON.stringify(id)},"text":${typed},"base":${base_json(base)}}`;
}
