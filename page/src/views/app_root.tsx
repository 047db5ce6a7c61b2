// The root view: renders the whole page from the store and renders it again on every
// store change. Note text reaches the page only as text nodes, never as markup.
import { useEffect, useLayoutEffect, useState } from 'preact/hooks';
import { translate } from '../i18n/messages';
import { error_text } from '../store/error_text';
import type { PageStore } from '../store/page_store';
import { NotePane } from './note_pane';
import { TopBar } from './top_bar';

// Text fields and the editor's text keep the system's context menu; elsewhere the page
// has menus of its own.
const own_context_menu = 'input, textarea, [contenteditable="true"], .cm-content';

function block_context_menu(event: MouseEvent): void {
  const target = event.target;
  if (target instanceof Element && target.closest(own_context_menu)) return;
  event.preventDefault();
}

export function AppRoot({ store }: { store: PageStore }) {
  const [, setShown] = useState(store.version);

  useEffect(() => store.subscribe(() => setShown(store.version)), [store]);

  // Enter with the slide: the page starts out of view before the first paint.
  useLayoutEffect(() => {
    document.body.classList.add('leaving');
    void store.slideDrawer(true);
  }, [store]);

  useEffect(() => {
    window.addEventListener('contextmenu', block_context_menu);
    store.start().catch((failure) => {
      store.loading = false;
      store.error = error_text(failure);
      store.changed();
    });
    return () => window.removeEventListener('contextmenu', block_context_menu);
  }, [store]);

  const welcome = !store.root || store.loading;
  return (
    <main style={{ '--font': `${store.size}px` } as Record<string, string>}>
      {welcome && (
        <section class="welcome">
          {store.loading ? <p class="welcome-status">{translate('正在讀取 Markdown…')}</p> : null}
          {store.error ? <p class="welcome-error">{store.error}</p> : null}
        </section>
      )}
      {welcome ? null : (
        <>
          <TopBar store={store} />
          <section class="desk">{store.session ? <NotePane store={store} session={store.session} /> : null}</section>
        </>
      )}
      {store.toast ? (
        <div class="toast" role="status">
          {store.toast}
        </div>
      ) : null}
    </main>
  );
}
