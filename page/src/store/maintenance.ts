// The page-wide maintenance state: update checks and installs, the banner after an
// unclean exit or an interface error, and the open maintenance sheet. It lives outside
// the page store because it outlives folders and has no part in their data; views read
// it through `subscribe_maintenance` and `maintenance_state`.
import { invoke } from '../bridge';
import { pick_language_text } from '../i18n/messages';
import { error_text } from './error_text';
import { on_window } from './environment';
import { during_native_dialog } from './native_dialog';
import { read_stored_text, write_stored_text } from '../storage';

export type PreviousExit = 'unclean' | 'panic' | 'macCrash' | null;

export interface MaintenanceStatus {
  version: string;
  previous: PreviousExit;
  monitor: boolean;
}

export interface Release {
  version: string;
  notes: Record<string, string>;
}

export type Alert = 'incident' | 'update' | 'interface';
export type Screen = 'update' | 'issue' | 'incident' | 'interface';

export interface MaintenanceState {
  auto: boolean;
  status?: MaintenanceStatus;
  alert?: Alert;
  screen?: Screen;
  // Absent: no release at hand; null: the last check found nothing offered.
  release?: Release | null;
  checking: boolean;
  installing: boolean;
  installed: boolean;
  error?: string;
}

export const check_daily_key = 'quillnest:check-daily';
export const last_check_key = 'quillnest:last-update-check';
export const check_period_ms = 86_400_000;
export const check_timer_ms = 3_600_000;

const resize_observer_messages = new Set([
  'ResizeObserver loop completed with undelivered notifications.',
  'ResizeObserver loop limit exceeded',
]);

function initial_state(): MaintenanceState {
  return { auto: read_stored_text(check_daily_key) === 'true', checking: false, installing: false, installed: false };
}

let state: MaintenanceState = initial_state();
const subscribers = new Set<() => void>();
let started = false;

export function maintenance_state(): MaintenanceState {
  return state;
}

export function subscribe_maintenance(subscriber: () => void): () => void {
  subscribers.add(subscriber);
  return () => subscribers.delete(subscriber);
}

// A patch whose key holds undefined clears that field.
export function update_maintenance(patch: Partial<MaintenanceState>): void {
  state = { ...state, ...patch };
  for (const subscriber of [...subscribers]) subscriber();
}

// For tests: back to the state of a fresh page load.
export function reset_maintenance(): void {
  state = initial_state();
  started = false;
}

function last_check_age(now: number): number {
  const stored = Number(read_stored_text(last_check_key) ?? '0');
  return now - (Number.isFinite(stored) ? stored : 0);
}

function is_release(answer: unknown): answer is Release {
  if (!answer || typeof answer !== 'object') return false;
  const record = answer as Record<string, unknown>;
  return typeof record.version === 'string' && !!record.notes && typeof record.notes === 'object';
}

export async function check_for_update(manual: boolean): Promise<void> {
  if (state.checking || state.installing || state.installed) return;
  if (!manual) {
    const age = last_check_age(Date.now());
    if (!state.auto || !state.status || (age >= 0 && age < check_period_ms)) return;
  }
  update_maintenance({ checking: true, error: undefined });
  try {
    const answer = await invoke<unknown>('check_update');
    if (answer !== null && !is_release(answer)) throw 'feed';
    const found = answer as Release | null;
    const raise = !manual && state.auto && found !== null && !state.alert && state.screen !== 'update';
    update_maintenance({ release: found, ...(raise ? { alert: 'update' as const } : {}) });
  } catch (failure) {
    update_maintenance({ error: error_text(failure), release: undefined });
  } finally {
    write_stored_text(last_check_key, String(Date.now()));
    update_maintenance({ checking: false });
  }
}

function is_status(answer: unknown): answer is MaintenanceStatus {
  return !!answer && typeof answer === 'object' && typeof (answer as { version?: unknown }).version === 'string';
}

function on_interface_error(event: Event): void {
  if (event.type === 'error') {
    const failure = event as ErrorEvent;
    if (!failure.error && resize_observer_messages.has(failure.message)) return;
  }
  if (!state.alert && !state.screen) update_maintenance({ alert: 'interface' });
}

// Once per page load: learn how the last session ended, then check daily for updates.
export async function start_maintenance(): Promise<void> {
  if (started) return;
  started = true;
  on_window('error', on_interface_error);
  on_window('unhandledrejection', on_interface_error);
  let answer: unknown;
  try {
    answer = await invoke<unknown>('maintenance_status');
  } catch {
    return;
  }
  if (!is_status(answer)) return;
  update_maintenance({ status: answer, ...(answer.previous ? { alert: 'incident' as const } : {}) });
  void check_for_update(false);
  setInterval(() => void check_for_update(false), check_timer_ms);
}

export function set_auto_check(on: boolean): void {
  write_stored_text(check_daily_key, on ? 'true' : 'false');
  update_maintenance({ auto: on });
  if (on) void check_for_update(false);
}

export function open_maintenance_sheet(screen: Screen): void {
  update_maintenance({ screen, alert: state.alert === screen ? undefined : state.alert });
}

// The settings button: a release at hand is shown as it is; otherwise (none known yet, or
// the last check found nothing) a new manual check starts with the sheet.
export function open_update_sheet(): void {
  open_maintenance_sheet('update');
  if (!state.installed && !state.release) void check_for_update(true);
}

export function close_maintenance_sheet(): void {
  if (!state.installing) update_maintenance({ screen: undefined });
}

// `restart` saves the open note, waits for the writes and quits into the new version;
// when it comes back (the note could not be saved) the sheet offers Restart.
export async function install_chosen_update(version: string, restart: () => Promise<void>): Promise<void> {
  if (state.installing) return;
  update_maintenance({ installing: true, error: undefined });
  try {
    const answer = await during_native_dialog(() => invoke<unknown>('install_update', { version }));
    if (answer === true) {
      update_maintenance({ installed: true, release: undefined });
      await restart();
    } else {
      update_maintenance({ error: 'recheck', release: undefined });
    }
  } catch (failure) {
    update_maintenance({ error: error_text(failure), release: undefined });
  } finally {
    update_maintenance({ installing: false });
  }
}

export function incident_text(previous: PreviousExit | string | undefined): string {
  if (previous === 'macCrash') return pick_language_text('系統記錄了 Quillnest 當機。', 'The system recorded a Quillnest crash.');
  if (previous === 'panic') {
    return pick_language_text('上次發生程式錯誤後未正常結束。', 'Quillnest closed unexpectedly after an internal error.');
  }
  return pick_language_text(
    '上次未正常結束，可能是強制結束或重新開機。',
    'Quillnest didn’t close normally. It may have been force quit or the computer restarted.',
  );
}

const update_errors: Record<string, readonly [string, string]> = {
  network: ['無法連線至更新服務，請稍後重試。', 'Couldn’t reach the update service. Try again later.'],
  signature: [
    '更新包的簽章未通過驗證，請重新下載更新包。',
    'The update’s signature didn’t pass the check. Download the update package again.',
  ],
  apple: ['無法確認兩個版本來自相同開發者，或驗證未通過。', 'Couldn’t verify that both versions come from the same developer.'],
  version: ['版本或 App 不符，未安裝更新。', 'Incompatible app or version. No changes were made.'],
  location: [
    '無法寫入 Quillnest 所在的資料夾。請把 Quillnest 的資料夾移到可寫入的位置（例如個人資料夾）再重試。',
    'Quillnest can’t write to the folder it is in. Move the Quillnest folder somewhere you can write to, such as your home folder, and try again.',
  ],
  feed: ['版本資料不完整，請稍後重試。', 'The release information is invalid. Try again later.'],
  recheck: ['請先重新檢查更新。', 'Please check for updates again.'],
  guide: ['無法開啟說明頁。', 'Couldn’t open the guide.'],
};

export function update_error_text(key: string): string {
  const found = Object.hasOwn(update_errors, key) ? update_errors[key] : undefined;
  if (found) return pick_language_text(found[0], found[1]);
  return pick_language_text('無法讀取或安裝這份更新包，原版已保留。', 'Couldn’t install this package. Your current app is unchanged.');
}
