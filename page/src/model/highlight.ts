// Splits a text around the places of a query, so that a view can mark them with text
// nodes of their own; the text is never read as markup.
export interface TextPart {
  text: string;
  hit: boolean;
}

// Case is ignored when it keeps the text's length; otherwise only exact places count.
export function highlight_parts(text: string, query: string): TextPart[] {
  const q = query.trim();
  if (q === '') return [{ text, hit: false }];
  const lower = text.toLowerCase();
  const folds = lower.length === text.length;
  const haystack = folds ? lower : text;
  const needle = folds ? q.toLowerCase() : q;
  const parts: TextPart[] = [];
  let from = 0;
  for (let at = haystack.indexOf(needle); at >= 0 && needle !== ''; at = haystack.indexOf(needle, from)) {
    if (at > from) parts.push({ text: text.slice(from, at), hit: false });
    parts.push({ text: text.slice(at, at + needle.length), hit: true });
    from = at + needle.length;
  }
  if (from < text.length || parts.length === 0) parts.push({ text: text.slice(from), hit: false });
  return parts;
}
