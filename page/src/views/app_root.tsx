// The root view: renders the whole page from the store and renders it again on every
// store change. Note text reaches the page only as text nodes, never as markup.
import { useEffect, useLayoutEffect, useState } from 'preact/hooks';
import { tag_color_rules } from '../model';
import { error_text } from '../store/error_text';
import type { PageStore } from '../store/page_store';
import { ColumnRail } from './column_rail';
import { MaintenanceAlert, useMaintenance } from './maintenance';
import { OnboardingTour, type TourStart } from './onboarding_tour';
import { OverlayHost } from './overlay_host';
import { Tooltips } from './tooltip';
import { TopBar } from './top_bar';
import { WelcomeScreen } from './welcome_screen';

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
  const [tour, setTour] = useState<TourStart | ''>('');

  useEffect(() => store.subscribe(() => setShown(store.version)), [store]);

  // Enter with the slide: the page starts out of view before the first paint.
  useLayoutEffect(() => {
    document.body.classList.add('leaving');
    void store.slideDrawer(true);
  }, [store]);

  useEffect(() => {
    const keys = (event: KeyboardEvent) => store.handlePageKeys(event);
    const restartTour = () => {
      if (!store.root || store.loading) return;
      store.setPanel('');
      setTour('library');
    };
    window.addEventListener('keydown', keys, true);
    window.addEventListener('contextmenu', block_context_menu);
    window.addEventListener('quillnest:tour', restartTour);
    // The first call to the native side goes out inside start: the benchmarks time the
    // desk from here.
    performance.mark('quillnest:first-call');
    store.start().catch((failure) => {
      store.loading = false;
      store.error = error_text(failure);
      store.changed();
    });
    return () => {
      window.removeEventListener('keydown', keys, true);
      window.removeEventListener('contextmenu', block_context_menu);
      window.removeEventListener('quillnest:tour', restartTour);
    };
  }, [store]);

  // An open dialog, menu or tour is never covered: toasts and the banner wait for it.
  const sheet = useMaintenance().screen !== undefined;
  const covered = sheet || tour !== '' || (store.panel !== '' && store.panel !== 'settings');
  useEffect(() => store.holdToast(covered), [store, covered]);

  const welcome = !store.root || store.loading;
  return (
    <main style={{ '--font': `${store.size}px` }} data-tour={tour || undefined}>
      <style>{tag_color_rules(store.config.tagColors)}</style>
      {welcome ? (
        <WelcomeScreen store={store} onFirstSetup={() => setTour('daily')} />
      ) : (
        <>
          <TopBar store={store} />
          <ColumnRail store={store} />
          <OverlayHost store={store} />
          {tour && <OnboardingTour store={store} start={tour} onClose={() => setTour('')} />}
        </>
      )}
      {!store.loading && <MaintenanceAlert store={store} covered={covered} />}
      <Tooltips />
      {store.toast && !covered ? (
        <div class="toast" role="status">
          {store.toast}
        </div>
      ) : null}
    </main>
  );
}
