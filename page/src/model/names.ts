// Names derived from note paths, and the normal form that link lookups compare.

// Whether the text ends in ".md", in any case. Every path of the folder is named when
// the index is built, so this is a look at three characters rather than a pattern.
function ends_in_md(text: string): boolean {
  const n = text.length;
  return (
    n >= 3 &&
    text.charCodeAt(n - 3) === 0x2e &&
    (text.charCodeAt(n - 2) | 0x20) === 0x6d &&
    (text.charCodeAt(n - 1) | 0x20) === 0x64
  );
}

export function strip_md(path: string): string {
  return ends_in_md(path) ? path.slice(0, path.length - 3) : path;
}

export function note_name(path: string): string {
  let slash = path.length - 1;
  while (slash >= 0 && path.charCodeAt(slash) !== 0x2f) slash--;
  return strip_md(slash < 0 ? path : path.slice(slash + 1));
}

// How link text and paths are compared: blanks around it, a final ".md", Unicode
// composition and letter case do not matter.
export function link_key(text: string): string {
  return strip_md(text.trim()).normalize('NFC').toLowerCase();
}

// The parts of a link's text: what it names (as `link_key` compares it) and the fragment
// after the first "#", if any.
export function link_parts(link: string): { key: string; fragment: string | undefined } {
  const text = link.split('|', 1)[0].trim();
  const hash = text.indexOf('#');
  const name = hash < 0 ? text : text.slice(0, hash);
  const fragment = hash < 0 ? undefined : text.slice(hash + 1).split('#', 1)[0];
  return { key: link_key(name), fragment };
}

const UNSAFE_IN_COPY_NAME = /[\\/:#[\]|]/g;

// The name of a conflict copy made from a note's title: its first 40 UTF-16 code units,
// never cutting a surrogate pair in two, without the characters a note name or a link
// cannot hold. The caller adds the language's " copy".
export function copy_name(title: string): string {
  let end = Math.min(40, title.length);
  const last = title.charCodeAt(end - 1);
  if (end < title.length && last >= 0xd800 && last <= 0xdbff) end -= 1;
  return title.slice(0, end).replace(UNSAFE_IN_COPY_NAME, '');
}
