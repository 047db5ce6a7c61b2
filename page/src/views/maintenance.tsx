// The maintenance views: the bottom banner and its sheet (software update or a report
// preview), the report form, and the Help tab's maintenance and AI-skill sections.
// Release notes and report previews are shown as text, never as markup.
import { createPortal, useSyncExternalStore } from 'preact/compat';
import { useEffect, useLayoutEffect, useRef, useState } from 'preact/hooks';
import { invoke } from '../bridge';
import { current_language, pick_language_text } from '../i18n/messages';
import { error_text } from '../store/error_text';
import { during_native_dialog } from '../store/native_dialog';
import {
  check_for_update,
  close_maintenance_sheet,
  incident_text,
  install_chosen_update,
  maintenance_state,
  open_maintenance_sheet,
  open_update_sheet,
  set_auto_check,
  start_maintenance,
  subscribe_maintenance,
  update_error_text,
  update_maintenance,
  type Screen,
} from '../store/maintenance';
import type { PageStore } from '../store/page_store';
import { Icon } from './icon';
import { Switch } from './settings_controls';

// The support address shown in the report form; the native side builds the mail itself.
const support_address = import.meta.env.VITE_SUPPORT_ADDRESS ?? 'support@quillnest.app';

export function useMaintenance() {
  return useSyncExternalStore(subscribe_maintenance, maintenance_state);
}

const restart = (store: PageStore) => () => store.dismiss(true, true);

// How long the banner stays once seen; the Help tab keeps what it offers.
export const alert_ms = 15_000;

export function MaintenanceAlert({ store, covered }: { store: PageStore; covered: boolean }) {
  const state = useMaintenance();
  const [hovered, setHovered] = useState(false);
  useEffect(() => void start_maintenance(), []);
  const shown = state.alert !== undefined && !state.screen && !covered;
  // A banner taken away under the pointer gets no leave event: it starts unhovered.
  useEffect(() => {
    if (!shown) setHovered(false);
  }, [shown]);
  useEffect(() => {
    if (!shown || hovered) return;
    const timer = setTimeout(() => update_maintenance({ alert: undefined }), alert_ms);
    return () => clearTimeout(timer);
  }, [shown, hovered, state.alert]);
  if (state.screen) return createPortal(<MaintenanceSheet store={store} screen={state.screen} />, document.body);
  if (!state.alert || covered) return null;
  const alert = state.alert;
  const text =
    alert === 'incident'
      ? incident_text(state.status?.previous)
      : alert === 'update'
        ? `${pick_language_text('有可用更新', 'Update available')} · ${state.release?.version ?? ''}`
        : pick_language_text('發生介面錯誤。', 'An interface error occurred.');
  return (
    <div
      class="maintenance-alert"
      role="status"
      onMouseEnter={() => setHovered(true)}
      onMouseLeave={() => setHovered(false)}
    >
      <span>{text}</span>
      <button type="button" onClick={() => open_maintenance_sheet(alert)}>
        {alert === 'update' ? pick_language_text('查看更新', 'View update') : pick_language_text('預覽回報', 'Preview report')}
      </button>
      <button type="button" onClick={() => update_maintenance({ alert: undefined })}>
        {pick_language_text('略過', 'Dismiss')}
      </button>
    </div>
  );
}

export function MaintenanceSheet({ store, screen }: { store: PageStore; screen: Screen }) {
  const state = useMaintenance();
  const dialog = useRef<HTMLDialogElement>(null);
  useLayoutEffect(() => {
    const element = dialog.current;
    if (element && !element.open) element.showModal();
    return () => element?.close();
  }, []);
  // Escape belongs to the sheet while it is open, before any handler of the page.
  useEffect(() => {
    const onKey = (event: KeyboardEvent) => {
      if (event.key !== 'Escape') return;
      event.preventDefault();
      event.stopImmediatePropagation();
      close_maintenance_sheet();
    };
    window.addEventListener('keydown', onKey, true);
    return () => window.removeEventListener('keydown', onKey, true);
  }, []);
  const title =
    screen === 'update' ? pick_language_text('軟體更新', 'Software update') : pick_language_text('預覽回報', 'Preview report');
  return (
    <dialog
      ref={dialog}
      class="maintenance-sheet"
      aria-label={title}
      onCancel={(event) => {
        event.preventDefault();
        close_maintenance_sheet();
      }}
    >
      <header>
        <h2>{title}</h2>
        <button type="button" disabled={state.installing} onClick={close_maintenance_sheet}>
          {pick_language_text('關閉', 'Close')}
        </button>
      </header>
      <div class="sheet-body">{screen === 'update' ? <UpdatePane store={store} /> : <ReportForm screen={screen} />}</div>
    </dialog>
  );
}

function update_status_line(state: ReturnType<typeof maintenance_state>) {
  if (state.installed) return <p>{pick_language_text('已安裝。請儲存工作後重新啟動。', 'Installed. Save your work and restart Quillnest.')}</p>;
  if (state.checking) return <p>{pick_language_text('正在檢查更新…', 'Checking for updates…')}</p>;
  if (state.installing) return <p>{pick_language_text('正在選取及驗證更新包…', 'Selecting and verifying the update…')}</p>;
  if (state.error) return <p class="notice">{update_error_text(state.error)}</p>;
  if (state.release === null) return <p>{pick_language_text('目前沒有可用的更新。', 'No updates are available.')}</p>;
  return null;
}

export function UpdatePane({ store }: { store: PageStore }) {
  const state = useMaintenance();
  const release = !state.checking && state.release ? state.release : null;
  const notes = release ? (release.notes[current_language()] ?? '') : '';
  const guide = () =>
    during_native_dialog(() => invoke('update_guide')).catch(() => update_maintenance({ error: 'guide' }));
  return (
    <div class="update-pane">
      <p>
        {pick_language_text('目前版本', 'Current version')} · {state.status?.version ?? '—'}
      </p>
      {update_status_line(state)}
      {release ? (
        <>
          <p>
            {pick_language_text('新版本', 'New version')} · {release.version}
          </p>
          <pre class="release">{notes}</pre>
          <p>
            {pick_language_text(
              '請選擇下載的更新包 Quillnest.app.tar.gz，不必解壓縮。選擇檔案即表示同意安裝；通過簽章與版本檢查後，App 會先儲存工作再重新啟動。',
              'Choose the downloaded package Quillnest.app.tar.gz without extracting it. Choosing the file authorizes the installation; after the signature and version checks, Quillnest saves your work and restarts.',
            )}
          </p>
        </>
      ) : null}
      <div class="sheet-actions">
        {state.installed ? null : (
          <button type="button" disabled={state.installing} onClick={() => void guide()}>
            {pick_language_text('更新說明', 'Update guide')}
          </button>
        )}
        {state.installed ? (
          <button type="button" class="primary" onClick={() => void restart(store)()}>
            {pick_language_text('重新啟動', 'Restart')}
          </button>
        ) : release ? (
          <button
            type="button"
            class="primary"
            disabled={state.installing}
            onClick={() => void install_chosen_update(release.version, restart(store))}
          >
            {pick_language_text('選擇檔案、安裝並重啟…', 'Choose, install & restart…')}
          </button>
        ) : (
          <button type="button" disabled={state.checking || state.installing} onClick={() => void check_for_update(true)}>
            {pick_language_text('再檢查一次', 'Check again')}
          </button>
        )}
      </div>
    </div>
  );
}

const topics: ReadonlyArray<readonly [string, string, string]> = [
  ['general', '其他問題或建議', 'Other issue or suggestion'],
  ['notes', '筆記與檔案', 'Notes and files'],
  ['tags', '標籤與釘選', 'Tags and pins'],
  ['focus', '專注計時', 'Focus timer'],
  ['shortcut', '快捷鍵', 'Shortcuts'],
  ['updates', '更新', 'Updates'],
];

const frequencies: ReadonlyArray<readonly [string, string, string]> = [
  ['unknown', '不確定', 'Not sure'],
  ['once', '一次', 'Once'],
  ['sometimes', '偶爾', 'Sometimes'],
  ['always', '每次', 'Every time'],
];

export interface ReportRequest {
  topic: string;
  frequency: string;
  diagnostics: boolean;
}

// The identity of a preview: the language it was written in and the request it shows.
export function preview_identity(language: string, request: ReportRequest): string {
  return JSON.stringify([language, request.topic, request.frequency, request.diagnostics]);
}

export function ReportForm({ screen }: { screen: Screen }) {
  const state = useMaintenance();
  const [request, setRequest] = useState<ReportRequest>({
    topic: screen === 'issue' ? 'general' : screen,
    frequency: 'unknown',
    diagnostics: false,
  });
  const [preview, setPreview] = useState<{ identity: string; text: string } | null>(null);
  const [status, setStatus] = useState<'' | 'ready' | 'unavailable' | 'manual'>('');
  const identity = preview_identity(current_language(), request);
  const current = useRef(identity);
  current.current = identity;

  useEffect(() => {
    setStatus('');
    invoke<unknown>('preview_report', { request }).then(
      (text) => {
        if (current.current === identity) setPreview({ identity, text: typeof text === 'string' ? text : '' });
      },
      () => {
        if (current.current === identity) setStatus('unavailable');
      },
    );
  }, [identity]);

  const text = preview && preview.identity === identity ? preview.text : '';
  const confirm = () =>
    during_native_dialog(() => invoke('compose_report', { request, confirmed: text })).then(
      () => setStatus('ready'),
      () => setStatus('manual'),
    );
  const choose = (field: keyof ReportRequest, value: string | boolean) => setRequest({ ...request, [field]: value });

  return (
    <form class="report-form" onSubmit={(event) => event.preventDefault()}>
      {screen === 'incident' ? <p>{incident_text(state.status?.previous)}</p> : null}
      {screen === 'issue' ? (
        <label class="pair">
          <span>{pick_language_text('問題類別', 'Topic')}</span>
          <select value={request.topic} onChange={(event) => choose('topic', event.currentTarget.value)}>
            {topics.map(([value, chinese, english]) => (
              <option value={value}>{pick_language_text(chinese, english)}</option>
            ))}
          </select>
        </label>
      ) : null}
      <label class="pair">
        <span>{pick_language_text('發生頻率', 'Frequency')}</span>
        <select value={request.frequency} onChange={(event) => choose('frequency', event.currentTarget.value)}>
          {frequencies.map(([value, chinese, english]) => (
            <option value={value}>{pick_language_text(chinese, english)}</option>
          ))}
        </select>
      </label>
      <label class="check">
        <input
          type="checkbox"
          checked={request.diagnostics}
          onChange={(event) => choose('diagnostics', event.currentTarget.checked)}
        />
        <span>
          {pick_language_text('附上 App 版本、Linux 發行版與版本和處理器架構', 'Include app version, Linux distribution and version, and CPU architecture')}
        </span>
      </label>
      <p class="mail-to">
        {pick_language_text('收件人', 'To')} · {support_address}
        <br />
        Quillnest feedback
      </p>
      {text ? <pre class="preview">{text}</pre> : null}
      <p class="hint">
        {pick_language_text(
          '不附上筆記、檔案路徑或當機原檔。請在郵件中補充說明，確認後自行寄出。',
          'No notes, paths or crash files are attached. Add details in your mail app and send only when ready.',
        )}
      </p>
      <div class="sheet-actions">
        <button type="button" class="primary" disabled={!text} onClick={() => void confirm()}>
          {pick_language_text('確認並開啟郵件草稿', 'Confirm and open draft')}
        </button>
      </div>
      {status === 'ready' ? (
        <p role="status">{pick_language_text('已要求開啟郵件草稿，尚未寄出。', 'Requested a draft. Nothing has been sent.')}</p>
      ) : status ? (
        <p role="status">
          {pick_language_text('無法開啟草稿時，請複製上方內容至郵件。', 'If Mail is unavailable, copy the text above into an email.')}
        </p>
      ) : null}
    </form>
  );
}

export function MaintenanceSection() {
  const state = useMaintenance();
  return (
    <>
      <div class="pair start-group">
        <span>Quillnest{state.status ? ` ${state.status.version}` : ''}</span>
        <button type="button" onClick={open_update_sheet}>
          {state.installed
            ? pick_language_text('重新啟動', 'Restart')
            : state.release
              ? pick_language_text('查看更新', 'View update')
              : pick_language_text('檢查更新', 'Check for updates')}
        </button>
      </div>
      <div class="pair">
        <span>{pick_language_text('每天自動檢查更新', 'Check for updates daily')}</span>
        <Switch
          checked={state.auto}
          label={pick_language_text('每天自動檢查更新', 'Check for updates daily')}
          onChange={set_auto_check}
        />
      </div>
      <p class="hint">
        {pick_language_text(
          '檢查時只會向 Quillnest 網站查詢新版本，何時安裝由你決定。',
          'Checking only asks the Quillnest website for new releases; you decide when to install.',
        )}
      </p>
      <div class="pair">
        <span>{pick_language_text('問題與建議', 'Feedback')}</span>
        <button type="button" onClick={() => open_maintenance_sheet('issue')}>
          {pick_language_text('回報問題', 'Report an issue')}
        </button>
      </div>
      {state.status?.previous ? (
        <div class="pair">
          <span>{pick_language_text('上次未正常結束', 'Unexpected exit')}</span>
          <button type="button" onClick={() => open_maintenance_sheet('incident')}>
            {pick_language_text('預覽回報', 'Preview report')}
          </button>
        </div>
      ) : null}
      {state.status && !state.status.monitor ? (
        <p class="hint">{pick_language_text('目前無法偵測上次結束狀態。', 'Exit monitoring is unavailable.')}</p>
      ) : null}
    </>
  );
}

type SkillState = { kind: 'idle' } | { kind: 'saving' } | { kind: 'saved' } | { kind: 'failed'; error: string };

export function SkillSection() {
  const [skill, setSkill] = useState<SkillState>({ kind: 'idle' });
  const status = useRef<HTMLDivElement>(null);
  useEffect(() => {
    if (skill.kind === 'saved' || skill.kind === 'failed') status.current?.scrollIntoView({ block: 'nearest' });
  }, [skill.kind]);
  const save = () => {
    setSkill({ kind: 'saving' });
    during_native_dialog(() => invoke<boolean>('save_ai_skill')).then(
      (saved) => setSkill(saved === true ? { kind: 'saved' } : { kind: 'idle' }),
      (failure) => setSkill({ kind: 'failed', error: error_text(failure) }),
    );
  };
  const description = pick_language_text(
    '搭配 Codex 或 Claude Code 使用，需 Python 3.9 以上。只會另存 ZIP，不會自動安裝或授權存取筆記。',
    'Requires Codex or Claude Code and Python 3.9+. Saving the ZIP does not install the skill or grant access to your notes.',
  );
  return (
    <section class="skill start-group" aria-label={pick_language_text('資源', 'Resources')}>
      <h3>{pick_language_text('資源', 'Resources')}</h3>
      <button type="button" disabled={skill.kind === 'saving'} aria-description={description} onClick={save}>
        <Icon name="download" />
        {pick_language_text('下載 AI 技能', 'Download AI skill')}
      </button>
      <p class="hint">{description}</p>
      <div ref={status} class="skill-status" role="status">
        {skill.kind === 'failed' ? <p class="notice">{skill.error}</p> : null}
        {skill.kind === 'saved' ? (
          <>
            <p>{pick_language_text('已儲存 AI 技能', 'AI skill saved')}</p>
            <p>
              {pick_language_text(
                '解壓後，把 quillnest-notes 資料夾放在對應位置。已安裝同名技能時，請勿重複放置。',
                'Unzip and move the quillnest-notes folder to the location below. Skip this step if it is already installed.',
              )}
            </p>
            <p>
              Codex　<code>~/.agents/skills/</code>
            </p>
            <p>
              Claude Code　<code>~/.claude/skills/</code>
            </p>
            <p>
              {pick_language_text(
                '重新開啟工具，使用前再選擇筆記資料夾。詳見 README.md。',
                'Restart the tool and choose your notes folder before use. See README.md for details.',
              )}
            </p>
          </>
        ) : null}
      </div>
    </section>
  );
}
