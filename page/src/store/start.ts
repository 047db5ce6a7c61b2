// The store's members for starting the page and for what the native side keeps: the
// events it sends, showing the drawer again, the page's language, the global shortcut and
// the login item.
import { invoke, listen } from '../bridge';
import { shortcut_label } from '../i18n/key_labels';
import {
  default_language,
  resolve_language,
  translate,
  type Language,
  type LanguagePreference,
} from '../i18n/messages';
import { down_shortcut } from '../model/accelerator';
import { warning_toast_ms, type Store } from './core';
import { document_has_focus, next_frame, on_window } from './environment';
import type { Focus } from './types';

const tick_interval_ms = 30_000;
const refresh_interval_ms = 60_000;

export class StartConcern {
  ready = false;
  started = false;
  language: LanguagePreference = default_language();

  // Native status.
  key = '';
  downRegistered = false;
  login = 0;

  constructor() {
    resolve_language(this.language);
  }

  get shortcut(): string {
    return this.key;
  }

  async start(this: Store): Promise<void> {
    if (this.started) return;
    this.started = true;
    await this.syncLanguage();
    on_window('languagechange', () => {
      if (this.language === 'system') void this.syncLanguage().then(() => this.changed());
    });
    await Promise.all([
      listen('summon', () => this.show()),
      listen('toggle-visible', () => (this.hiding ? this.show() : void this.dismiss())),
      listen('dismiss', () => void this.dismiss()),
      listen<string>('focus-control', (action) => this.focusAction(action)),
      listen('focus-log-change', () => this.scheduleFocusLogRead()),
      listen('request-quit', () => void this.dismiss(true)),
      listen('vault-change', () => this.scheduleRefresh()),
      listen('settings-change', () => void this.syncSettings().catch((error) => this.report(error))),
    ]);
    on_window('focus', () => {
      this.tick();
      this.scheduleRefresh();
    });
    on_window('blur', () => {
      this.storeDueRecover();
      this.blurHide();
    });
    on_window('pagehide', () => this.storeDueRecover());
    setInterval(() => this.tick(), tick_interval_ms);
    setInterval(() => {
      if (document_has_focus() && this.root) this.scheduleRefresh();
    }, refresh_interval_ms);
    invoke('height', { value: this.height }).catch((error) => this.report(error));
    this.key = await invoke<unknown>('shortcut').then(
      (key) => (typeof key === 'string' ? key : ''),
      () => '',
    );
    this.downRegistered = await invoke<unknown>('down_registered').then(
      (registered) => registered === true,
      () => false,
    );
    await this.openRoot('last');
    this.ready = true;
    if (!this.key) this.notify(translate('喚起快捷鍵與其他 App 衝突，請在設定中更換'), warning_toast_ms);
    else if (!this.downRegistered) this.notify(shortcut_label(down_shortcut) + translate(' 已被占用，仍可使用原本的快捷鍵'), warning_toast_ms);
    else this.changed();
  }

  show(this: Store): void {
    this.visibilityChange += 1;
    this.hiding = false;
    void this.slideDrawer(true);
    this.tick();
    this.weekDay = '';
    if (this.mode !== 'tags') {
      if (this.mode === 'date') this.pinFilter = '';
      this.jump('today');
    }
    this.retryFocus();
    this.focus();
    this.scheduleRefresh();
    this.changed();
  }

  focus(this: Store): void {
    next_frame(() => {
      if (!this.panel) this.quick?.focus();
    });
  }

  // ---- Language -------------------------------------------------------------------

  // Never rejects: the page's own texts switch whether or not the native side follows.
  async syncLanguage(this: Store): Promise<void> {
    const language: Language = resolve_language(this.language);
    try {
      await invoke('set_language', { language });
    } catch (error) {
      this.report(error);
    }
  }

  async setLanguage(this: Store, preference: LanguagePreference): Promise<void> {
    this.language = preference;
    this.writeStored('language', preference);
    await this.syncLanguage();
    this.changed();
    // The views render anew in the other language: the login switch shows the entry's
    // state as it is now, not the one read when the settings opened.
    if (this.panel === 'settings') await this.readLogin();
  }

  // ---- Shortcut and login item ----------------------------------------------------

  // Never rejects: a failure is reported and the switch keeps what it showed.
  async readLogin(this: Store): Promise<void> {
    try {
      this.login = await invoke<number>('login');
      this.changed();
    } catch (error) {
      this.report(error);
    }
  }

  // The native error text is not shown: the user only needs to pick another combination.
  async setKey(this: Store, accelerator: string): Promise<void> {
    try {
      this.key = await invoke<string>('shortcut', { key: accelerator });
      this.downRegistered = await invoke<boolean>('down_registered');
      this.changed();
    } catch {
      this.notify(translate('這組快捷鍵無法使用，請換一組'));
    }
  }

  async setLogin(this: Store): Promise<void> {
    try {
      this.login = await invoke<number>('login', { enable: this.login !== 1 });
      this.changed();
      if (this.login === 2) this.notify(translate('請確認桌面環境會啟動 ~/.config/autostart 中的項目'));
    } catch (error) {
      this.report(error);
    }
  }

  handleArgs(this: Store): { handle: boolean; focus: Focus | null } {
    return { handle: this.bottomHandle, focus: this.focusDisplay };
  }
}

declare module './core' {
  interface Store extends StartConcern {}
}
