// What both editors of the page take from the store alike.
import type { EditorProps } from '../editor/types';
import type { PageStore } from '../store/page_store';

export function shared_editor_props(store: PageStore): Pick<EditorProps, 'docs' | 'tags' | 'open' | 'extract' | 'escape'> {
  return {
    docs: store.docs,
    tags: store.tags,
    open: (target) => void store.wiki(target),
    extract: (text) => store.extract(text),
    escape: () => store.escape(),
  };
}
