// A tag shown in its colour, and the button that opens the tag picker for it.
import { tag_color_label } from '../i18n/labels';
import { tag_class_name } from '../model';
import type { PageStore } from '../store/page_store';

export function tag_classes(tag: string): string {
  return `tag-ink ${tag_class_name(tag)}`;
}

export function TagButton({ store, tag }: { store: PageStore; tag: string }) {
  return (
    <button
      class={`tagname ${tag_classes(tag)}`}
      title={tag_color_label(tag)}
      onClick={(event) => store.chooseTag(null, tag, event.currentTarget as HTMLElement)}
    >
      #{tag}
    </button>
  );
}
