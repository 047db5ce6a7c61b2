// Small settings controls shared by the settings panel, the welcome screen and the tour:
// the drawn switch, the language picker and the shortcut recorder.
import { useState } from 'preact/hooks';
import type { JSX } from 'preact';
import { shortcut_label } from '../i18n/key_labels';
import { is_language_preference, pick_language_text } from '../i18n/messages';
import { recorded_accelerator } from '../model/accelerator';
import type { PageStore } from '../store/page_store';

export function Switch(props: {
  checked: boolean;
  label: string;
  description?: string;
  onChange: (on: boolean) => void;
}) {
  return (
    <button
      type="button"
      role="switch"
      class="switch"
      aria-checked={props.checked}
      aria-label={props.label}
      aria-description={props.description}
      onClick={() => props.onChange(!props.checked)}
    />
  );
}

// Each language is named in its own language and carries its tag.
export function LanguagePicker({ store }: { store: PageStore }) {
  const label = pick_language_text('語言', 'Language');
  return (
    <label class="language-picker pair">
      <span>{label}</span>
      <select
        aria-label={label}
        value={store.language}
        onChange={(event) => {
          const value = event.currentTarget.value;
          if (is_language_preference(value)) void store.setLanguage(value);
        }}
      >
        <option value="system">{pick_language_text('跟隨系統', 'System default')}</option>
        <option value="zh-Hant" lang="zh-Hant">
          繁體中文
        </option>
        <option value="en" lang="en">
          English
        </option>
      </select>
    </label>
  );
}

export function ShortcutRecorder({ store }: { store: PageStore }) {
  const [recording, setRecording] = useState(false);
  const onKeyDown = (event: JSX.TargetedKeyboardEvent<HTMLButtonElement>) => {
    if (!recording) return;
    event.preventDefault();
    event.stopPropagation();
    const accelerator = recorded_accelerator(event);
    if (accelerator === null) return;
    setRecording(false);
    if (accelerator !== 'cancel') void store.setKey(accelerator);
  };
  const text = recording
    ? pick_language_text('按下新組合鍵', 'Press new shortcut')
    : store.key
      ? shortcut_label(store.key)
      : pick_language_text('設定', 'Settings');
  return (
    <button
      type="button"
      class="key-input"
      data-record={recording ? 'true' : undefined}
      onClick={() => setRecording(true)}
      onBlur={() => setRecording(false)}
      onKeyDown={onKeyDown}
    >
      {text}
    </button>
  );
}
