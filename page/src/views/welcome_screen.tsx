// The welcome card, shown while no notes folder is open or one is loading: choose a
// folder or use the default one.
import { translate } from '../i18n/messages';
import type { OpenMode, PageStore } from '../store/page_store';
import { Icon } from './icon';
import { tour_seen } from './onboarding_tour';
import { LanguagePicker } from './settings_controls';

export function WelcomeScreen({ store, onFirstSetup }: { store: PageStore; onFirstSetup: () => void }) {
  const open = async (mode: OpenMode) => {
    if (store.loading) return;
    await store.openRoot(mode);
    if (store.root && !store.loading && !store.error && !tour_seen()) onFirstSetup();
  };
  return (
    <section class="welcome">
      {!store.loading && <LanguagePicker store={store} />}
      <button
        class="welcome-close"
        title={translate('收合')}
        aria-label={translate('收合')}
        onClick={() => void store.dismiss()}
      >
        <Icon name="close" />
      </button>
      <div class="brand">
        <img src="/mark.svg" alt="" />
        <span>Quillnest</span>
      </div>
      {store.loading ? (
        <p class="welcome-status">
          <Icon name="spinner" class="spinning" />
          {translate('正在讀取 Markdown…')}
        </p>
      ) : (
        <>
          <p>{translate('選擇筆記的根資料夾，也可以直接開啟 Obsidian 資料庫。')}</p>
          <div class="welcome-actions">
            <button class="primary" onClick={() => void open('choose')}>
              <Icon name="folder" />
              {translate('選擇資料夾…')}
            </button>
            <button onClick={() => void open('default')}>
              <Icon name="folderPlus" />
              {translate('使用「文件 / Quillnest」')}
            </button>
          </div>
          {store.error && <p class="welcome-error">{store.error}</p>}
        </>
      )}
    </section>
  );
}
