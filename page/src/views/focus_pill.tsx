// The focus pill at the left of the top bar: the running, paused or finished focus with
// its clock and controls; without a focus, the bottom-handle bar. A downward swipe on
// either hides the drawer.
import { useEffect, useRef, useState } from 'preact/hooks';
import { translate } from '../i18n/messages';
import { format_clock } from '../model';
import { hide_swipe_step, type HideSwipeState } from '../model/gestures';
import type { PageStore } from '../store/page_store';
import type { Focus } from '../store/types';
import { Icon } from './icon';

export function focus_elapsed_now(focus: Focus, now: number): number {
  return focus.elapsed + (focus.since != null ? Math.max(0, now - focus.since) : 0);
}

// Re-renders at each whole second of a running clock while the page is visible.
function useSecondClock(focus: Focus | null, hidden: boolean): number {
  const [now, setNow] = useState(Date.now());
  useEffect(() => {
    if (!focus || focus.since == null || focus.finished || hidden) return;
    let timer: ReturnType<typeof setTimeout>;
    const schedule = () => {
      const elapsed = focus_elapsed_now(focus, Date.now());
      timer = setTimeout(() => {
        setNow(Date.now());
        schedule();
      }, 1000 - (elapsed % 1000));
    };
    schedule();
    return () => clearTimeout(timer);
  }, [focus?.since, focus?.elapsed, focus?.finished, hidden]);
  return focus?.since != null ? Date.now() : now;
}

function usePageHidden(): boolean {
  const [hidden, setHidden] = useState(() => globalThis.document?.hidden ?? false);
  useEffect(() => {
    const follow = () => setHidden(document.hidden);
    document.addEventListener('visibilitychange', follow);
    return () => document.removeEventListener('visibilitychange', follow);
  }, []);
  return hidden;
}

const keep_focus = (event: MouseEvent) => event.preventDefault();

export function FocusPill({ store }: { store: PageStore }) {
  const focus = store.focusDisplay;
  const hidden = usePageHidden() || store.hiding;
  const now = useSecondClock(focus, hidden);
  const swipe = useRef<HideSwipeState>({ travel: 0, last: -Infinity });

  const onWheel = (event: WheelEvent) => {
    const step = hide_swipe_step(swipe.current, event, event.timeStamp || performance.now());
    swipe.current = step.state;
    if (step.hide) void store.dismiss();
  };

  if (!focus) {
    if (!store.bottomHandle) return null;
    return (
      <button
        class="bottom-handle"
        aria-label={translate('收合抽屜')}
        title={translate('點一下或雙指下滑收合')}
        onMouseDown={keep_focus}
        onClick={() => void store.dismiss()}
        onWheel={onWheel}
      />
    );
  }

  const state = focus.finished ? 'finished' : focus.since == null ? 'paused' : 'running';
  const running = state === 'running';
  return (
    <div class="focus-pill" role="group" aria-label={translate('專注模式')} data-state={state} onWheel={onWheel}>
      <button
        class="focus-name"
        title={focus.title + translate(' · 收合抽屜')}
        onMouseDown={keep_focus}
        onClick={() => void store.dismiss()}
      >
        <span class="focus-dot" />
        <span class="focus-title">{focus.finished ? translate('專注完成') : focus.title}</span>
        <span class="focus-clock">{format_clock(focus_elapsed_now(focus, now))}</span>
      </button>
      {!focus.finished && (
        <button
          class="focus-toggle"
          title={translate(running ? '暫停專注' : '繼續專注')}
          aria-label={translate(running ? '暫停專注' : '繼續專注')}
          onMouseDown={keep_focus}
          onClick={() => store.focusAction(running ? 'pause' : 'resume')}
        >
          <Icon name={running ? 'pause' : 'play'} />
        </button>
      )}
      <button
        class="focus-end"
        title={translate(focus.finished ? '復原完成' : '完成專注')}
        aria-label={translate(focus.finished ? '復原完成' : '完成專注')}
        onMouseDown={keep_focus}
        onClick={() => store.focusAction(focus.finished ? 'undo' : 'finish')}
      >
        <Icon name={focus.finished ? 'back' : 'check'} />
      </button>
    </div>
  );
}
