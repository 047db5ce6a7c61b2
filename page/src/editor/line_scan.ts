// What the Markdown parse tree gives no node for, found line by line: wiki links and the
// task box at the start of a line (after a daily entry's time, when the line has one).
import { parse_task_box } from '../model';

export interface WikiLink {
  // Offsets in the line: from the "!" of an embed or the first "[", to after the "]]".
  from: number;
  to: number;
  target: string;
  alias: string | undefined;
  embed: boolean;
}

const WIKI_LINK = /(!?)\[\[([^\]|\n]+)(?:\|([^\]\n]*))?\]\]/g;
const TIME_PREFIX = /^- \d\d:\d\d(?::\d\d)? /;

export function wiki_links_of_line(line: string): WikiLink[] {
  if (!line.includes('[[')) return [];
  const links: WikiLink[] = [];
  for (const m of line.matchAll(WIKI_LINK)) {
    links.push({ from: m.index, to: m.index + m[0].length, target: m[2], alias: m[3], embed: m[1] === '!' });
  }
  return links;
}

export interface LineTaskBox {
  // Offset of the "[" in the line.
  at: number;
  checked: boolean;
}

export function task_box_of_line(line: string): LineTaskBox | undefined {
  if (!line.includes('[')) return undefined;
  const prefix = TIME_PREFIX.exec(line)?.[0].length ?? 0;
  const box = parse_task_box(line.slice(prefix));
  return box && { at: prefix + box.offset - 1, checked: box.checked };
}

// The wiki link of the line that holds `offset`, its ends included.
export function wiki_link_at(line: string, offset: number): WikiLink | undefined {
  return wiki_links_of_line(line).find((link) => offset >= link.from && offset <= link.to);
}
