// The inline widgets of the decorations. Each builds its DOM from text nodes only: note
// text never becomes markup.
import { WidgetType } from '@codemirror/view';
import { pick_language_text, translate } from '../i18n/messages';
import { scan_line_tags, tag_class_name } from '../model';

export const task_box_label = () => translate('切換任務完成狀態');

export class TaskBoxWidget extends WidgetType {
  constructor(
    readonly at: number,
    readonly checked: boolean,
    readonly label: string,
  ) {
    super();
  }

  override eq(other: TaskBoxWidget): boolean {
    return other.at === this.at && other.checked === this.checked && other.label === this.label;
  }

  toDOM(): HTMLElement {
    const box = document.createElement('input');
    box.type = 'checkbox';
    box.className = 'md-task';
    box.checked = this.checked;
    box.setAttribute('data-pos', String(this.at));
    box.setAttribute('aria-label', this.label);
    box.title = this.label;
    return box;
  }

  override ignoreEvent(): boolean {
    return false;
  }
}

// Text with every valid tag in a span of its own, for an embed's excerpt.
function append_excerpt(parent: HTMLElement, excerpt: string): void {
  const lines = excerpt.split('\n');
  lines.forEach((line, index) => {
    let at = 0;
    scan_line_tags(line, (hash, name) => {
      if (hash > at) parent.append(line.slice(at, hash));
      const tag = document.createElement('span');
      tag.className = `tag-ink ${tag_class_name(name)}`;
      tag.textContent = `#${name}`;
      parent.append(tag);
      at = hash + 1 + name.length;
    });
    parent.append(line.slice(at) + (index < lines.length - 1 ? '\n' : ''));
  });
}

export class WikiLinkWidget extends WidgetType {
  constructor(
    readonly target: string,
    readonly label: string,
    readonly excerpt: string | undefined,
  ) {
    super();
  }

  override eq(other: WikiLinkWidget): boolean {
    return other.target === this.target && other.label === this.label && other.excerpt === this.excerpt;
  }

  toDOM(): HTMLElement {
    const link = document.createElement('span');
    link.className = 'md-link';
    link.setAttribute('data-link', this.target);
    link.title = this.target;
    link.textContent = this.label;
    if (this.excerpt !== undefined) {
      const embedded = document.createElement('span');
      embedded.className = 'embedded';
      append_excerpt(embedded, this.excerpt);
      link.append(embedded);
    }
    return link;
  }

  override ignoreEvent(): boolean {
    return false;
  }
}

export class DateHintWidget extends WidgetType {
  constructor(
    readonly day: string,
    readonly atEnd: boolean,
    readonly tip: string,
  ) {
    super();
  }

  override eq(other: DateHintWidget): boolean {
    return other.day === this.day && other.atEnd === this.atEnd && other.tip === this.tip;
  }

  toDOM(): HTMLElement {
    const hint = document.createElement('span');
    hint.className = 'date-hint';
    hint.setAttribute('data-day', this.day);
    hint.setAttribute('data-keys', this.atEnd ? '⇥   ↓' : '⇥   Alt+↓');
    hint.setAttribute('aria-hidden', 'true');
    hint.title = this.tip;
    return hint;
  }
}

export const date_hint_tip = () =>
  pick_language_text('Tab 填入今天，Alt+↓ 選擇日期', 'Tab for today, Alt+↓ to pick a date');
