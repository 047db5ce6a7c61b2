// Names derived from note paths, and the normal form that link lookups compare.

const MD_END = /\.md$/i;

export function strip_md(path: string): string {
  return path.replace(MD_END, '');
}

export function note_name(path: string): string {
  const slash = path.lastIndexOf('/');
  return strip_md(slash < 0 ? path : path.slice(slash + 1));
}

// How link text and paths are compared: blanks around it, a final ".md", Unicode
// composition and letter case do not matter.
export function link_key(text: string): string {
  return strip_md(text.trim()).normalize('NFC').toLowerCase();
}
