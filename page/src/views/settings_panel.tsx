// The settings panel in the side pane: four tabs of label-control rows.
import { useLayoutEffect, useRef, useState } from 'preact/hooks';
import type { JSX } from 'preact';
import { shortcut_label } from '../i18n/key_labels';
import { note_count_label } from '../i18n/labels';
import { pick_language_text } from '../i18n/messages';
import { down_shortcut } from '../model/accelerator';
import { is_valid_folder_name } from '../model/folder_name';
import type { PageStore, SettingsTab } from '../store/page_store';
import { day_text } from '../store/note_model';
import { Icon } from './icon';
import { MaintenanceSection, SkillSection } from './maintenance';
import { LanguagePicker, ShortcutRecorder, Switch } from './settings_controls';

const tabs: ReadonlyArray<readonly [SettingsTab, string, string]> = [
  ['general', '一般', 'General'],
  ['display', '外觀', 'Display'],
  ['notes', '筆記', 'Notes'],
  ['help', '支援', 'Help'],
];

export const tour_event = 'quillnest:tour';

export function invalid_folder_text(): string {
  return pick_language_text(
    '請輸入單一資料夾名稱，不可使用路徑或隱藏資料夾',
    'Enter one folder name. Paths and hidden folders aren’t supported.',
  );
}

// Right and Left wrap through the tabs; Home and End go to the ends.
export function next_tab(current: SettingsTab, key: string): SettingsTab | null {
  const at = tabs.findIndex(([tab]) => tab === current);
  const last = tabs.length - 1;
  const to =
    key === 'ArrowRight' ? (at + 1) % tabs.length
    : key === 'ArrowLeft' ? (at + last) % tabs.length
    : key === 'Home' ? 0
    : key === 'End' ? last
    : -1;
  return to < 0 ? null : tabs[to][0];
}

function Pair(props: { label: string; start?: boolean; children: JSX.Element | JSX.Element[] | null }) {
  return (
    <div class={props.start ? 'pair start-group' : 'pair'}>
      <span class="pair-label">{props.label}</span>
      <span class="pair-control">{props.children}</span>
    </div>
  );
}

function GeneralTab({ store }: { store: PageStore }) {
  const keepOnTop = pick_language_text('切到其他 App 時保持置頂', 'Keep on top when switching apps');
  const login = pick_language_text('登入時開啟', 'Open at login');
  return (
    <>
      <LanguagePicker store={store} />
      <Pair label={pick_language_text('全域喚起', 'Global shortcut')} start>
        <ShortcutRecorder store={store} />
      </Pair>
      <Pair label={pick_language_text('另一組喚起鍵', 'Alternate shortcut')}>
        <span class="keys">
          {shortcut_label(down_shortcut)}
          {store.downRegistered ? '' : pick_language_text('（未註冊）', ' (unavailable)')}
        </span>
      </Pair>
      <Pair label={login}>
        <Switch checked={store.login === 1} label={login} onChange={() => void store.setLogin()} />
      </Pair>
      <Pair label={keepOnTop}>
        <Switch checked={store.sticky} label={keepOnTop} onChange={(on) => store.pref('sticky', on)} />
      </Pair>
    </>
  );
}

function DisplayTab({ store }: { store: PageStore }) {
  const hover = pick_language_text('滑鼠移入時切換預覽', 'Preview notes on hover');
  const handle = pick_language_text('底部把手', 'Bottom handle');
  const handleHint = pick_language_text(
    '點一下切換，或雙指上滑展開、下滑收合',
    'Click to toggle or swipe up and down with two fingers.',
  );
  const height = pick_language_text('抽屜高度', 'Drawer height');
  const size = pick_language_text('字體大小', 'Text size');
  return (
    <>
      <Pair label={hover}>
        <Switch checked={store.hoverPreview} label={hover} onChange={(on) => store.pref('hoverPreview', on)} />
      </Pair>
      <div class="pair">
        <span class="pair-label">
          {handle}
          <small class="hint">{handleHint}</small>
        </span>
        <span class="pair-control">
          <Switch
            checked={store.bottomHandle}
            label={handle}
            description={handleHint}
            onChange={(on) => store.pref('bottomHandle', on)}
          />
        </span>
      </div>
      <Pair label={height}>
        <input
          type="range"
          min={24}
          max={60}
          step={1}
          aria-label={height}
          value={store.height}
          onInput={(event) => store.pref('height', Number(event.currentTarget.value))}
        />
        <span class="value">{store.height}%</span>
      </Pair>
      <Pair label={size}>
        <input
          type="range"
          min={12}
          max={20}
          step={1}
          aria-label={size}
          value={store.size}
          onInput={(event) => store.pref('size', Number(event.currentTarget.value))}
        />
        <span class="value">{store.size} pt</span>
      </Pair>
    </>
  );
}

function DailyFolderForm({ store }: { store: PageStore }) {
  const current = store.config.dailyFolder;
  const [name, setName] = useState(current);
  const [applying, setApplying] = useState(false);
  const trimmed = name.trim();
  const valid = is_valid_folder_name(name);
  const submit = async (event: Event) => {
    event.preventDefault();
    if (applying || !valid || trimmed === current) return;
    setApplying(true);
    try {
      if (await store.setDailyFolder(trimmed)) setName(trimmed);
    } finally {
      setApplying(false);
    }
  };
  const today = day_text();
  const label = pick_language_text('每日筆記資料夾', 'Daily notes folder');
  return (
    <form class="daily-folder" onSubmit={(event) => void submit(event)}>
      <label class="pair start-group">
        <span class="pair-label">{label}</span>
        <span class="pair-control">
          <input
            type="text"
            value={name}
            placeholder="Daily"
            aria-label={label}
            aria-invalid={!valid}
            disabled={applying}
            onInput={(event) => setName(event.currentTarget.value)}
          />
          <button type="submit" disabled={applying || !valid || trimmed === current}>
            {pick_language_text('套用', 'Apply')}
          </button>
        </span>
      </label>
      <p class="hint" role={valid ? undefined : 'alert'}>
        {valid
          ? pick_language_text(
              `新筆記將寫入 ${trimmed}/${today}.md，舊檔保留在原處`,
              `New notes go to ${trimmed}/${today}.md. Existing files stay where they are.`,
            )
          : invalid_folder_text()}
      </p>
    </form>
  );
}

function NotesTab({ store }: { store: PageStore }) {
  const autoLink = pick_language_text('自動帶入', 'Suggest related notes');
  const autoLinkHint = pick_language_text(
    '輸入時提示相似筆記，按 Tab 帶入 WikiLink，Enter 送出原文',
    'Press Tab to insert a suggested WikiLink or Enter to keep your text.',
  );
  const count = store.docs.length;
  const skipped = store.data.skipped;
  const reveal = () => store.call('reveal').catch((error) => store.report(error));
  return (
    <>
      <div class="pair">
        <button type="button" class="path" title={store.root} onClick={() => void reveal()}>
          {store.root}
        </button>
        <button type="button" onClick={() => void store.openRoot('choose')}>
          {pick_language_text('切換資料夾', 'Change folder')}
        </button>
      </div>
      <DailyFolderForm key={store.root + '\n' + store.config.dailyFolder} store={store} />
      <div class="pair start-group">
        <span class="pair-label">
          {autoLink}
          <small class="hint">{autoLinkHint}</small>
        </span>
        <span class="pair-control">
          <Switch
            checked={store.autoLink}
            label={autoLink}
            description={autoLinkHint}
            onChange={(on) => store.pref('autoLink', on)}
          />
        </span>
      </div>
      <div class="pair start-group">
        <span class="pair-label">
          {pick_language_text(`${count} 份筆記`, note_count_label(count))}
          {skipped > 0 ? pick_language_text(`，略過 ${skipped} 項`, `, ${skipped} skipped`) : ''}
        </span>
        <button type="button" onClick={() => void store.refresh(true)}>
          {pick_language_text('重建索引', 'Rebuild index')}
        </button>
      </div>
    </>
  );
}

function HelpTab() {
  return (
    <>
      <MaintenanceSection />
      <div class="pair start-group">
        <button type="button" onClick={() => window.dispatchEvent(new Event(tour_event))}>
          {pick_language_text('重新查看使用教學', 'Show onboarding again')}
        </button>
      </div>
      <SkillSection />
    </>
  );
}

export function SettingsPanel({ store }: { store: PageStore }) {
  const tab = store.settingsTab;
  const content = useRef<HTMLDivElement>(null);
  const tabButtons = useRef<Record<string, HTMLButtonElement | null>>({});
  useLayoutEffect(() => {
    content.current?.scrollTo({ top: 0 });
    tabButtons.current[tab]?.focus({ preventScroll: true });
  }, [tab]);
  const choose = (next: SettingsTab) => {
    store.settingsTab = next;
    store.changed();
  };
  const onTabKey = (event: KeyboardEvent) => {
    if (event.metaKey || event.ctrlKey || event.altKey) return;
    const next = next_tab(tab, event.key);
    if (!next) return;
    event.preventDefault();
    choose(next);
  };
  const title = pick_language_text('設定', 'Settings');
  return (
    <section class="column pane settings" aria-label={title}>
      <header class="pane-head settings-head">
        <button
          type="button"
          class="back"
          title={pick_language_text('返回　Esc', 'Back　Esc')}
          aria-label={pick_language_text('返回　Esc', 'Back　Esc')}
          onClick={() => void store.escape()}
        >
          <Icon name="arrowLeft" />
        </button>
        <h2 class="settings-title">{title}</h2>
        <div class="tabs" role="tablist" aria-label={title} onKeyDown={onTabKey}>
          {tabs.map(([name, chinese, english]) => (
            <button
              type="button"
              role="tab"
              ref={(element) => {
                tabButtons.current[name] = element;
              }}
              aria-selected={tab === name}
              tabIndex={tab === name ? 0 : -1}
              onClick={() => choose(name)}
            >
              {pick_language_text(chinese, english)}
            </button>
          ))}
        </div>
      </header>
      <div class="settings-body" ref={content} role="tabpanel">
        {tab === 'general' ? <GeneralTab store={store} /> : null}
        {tab === 'display' ? <DisplayTab store={store} /> : null}
        {tab === 'notes' ? <NotesTab store={store} /> : null}
        {tab === 'help' ? <HelpTab /> : null}
      </div>
    </section>
  );
}
