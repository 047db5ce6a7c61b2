// The page's own tooltips: the title of the control under the pointer, drawn dark after
// a short rest. The native side keeps the web view's light system tooltips off, so the
// titles stay as they are and still describe their controls to assistive technology.
import { useEffect, useLayoutEffect, useRef, useState } from 'preact/hooks';
import { place_tooltip } from '../model/placement';

const rest_ms = 550;

interface Shown {
  text: string;
  anchor: DOMRect;
}

export function Tooltips() {
  const [shown, setShown] = useState<Shown | null>(null);
  const tip = useRef<HTMLDivElement>(null);
  const [at, setAt] = useState<{ left: number; top: number } | null>(null);

  useEffect(() => {
    let timer: ReturnType<typeof setTimeout> | undefined;
    let over: Element | null = null;
    // While a tooltip waits out its rest the page carries data-tooltip-waiting, so that
    // what started one can be read from outside (the end-to-end tests do).
    const wait = (next: ReturnType<typeof setTimeout> | undefined) => {
      clearTimeout(timer);
      timer = next;
      document.documentElement.toggleAttribute('data-tooltip-waiting', next !== undefined);
    };
    const hide = () => {
      wait(undefined);
      over = null;
      setShown(null);
    };
    const onOver = (event: PointerEvent) => {
      const target = event.target instanceof Element ? event.target.closest('[title]') : null;
      if (target === over) return;
      hide();
      if (!target || event.pointerType === 'touch') return;
      over = target;
      wait(setTimeout(() => {
        wait(undefined);
        const text = target.getAttribute('title') ?? '';
        // A control that an open menu or dialog now covers shows nothing.
        if (text === '' || !target.isConnected || !target.matches(':hover')) return;
        setShown({ text, anchor: target.getBoundingClientRect() });
      }, rest_ms));
    };
    const onLeave = (event: PointerEvent) => {
      if (event.relatedTarget === null) hide();
    };
    window.addEventListener('pointerover', onOver, true);
    window.addEventListener('pointerout', onLeave, true);
    window.addEventListener('pointerdown', hide, true);
    window.addEventListener('keydown', hide, true);
    window.addEventListener('wheel', hide, { capture: true, passive: true });
    window.addEventListener('blur', hide);
    return () => {
      hide();
      window.removeEventListener('pointerover', onOver, true);
      window.removeEventListener('pointerout', onLeave, true);
      window.removeEventListener('pointerdown', hide, true);
      window.removeEventListener('keydown', hide, true);
      window.removeEventListener('wheel', hide, true);
      window.removeEventListener('blur', hide);
    };
  }, []);

  useLayoutEffect(() => {
    const element = tip.current;
    if (!shown || !element) return setAt(null);
    const size = element.getBoundingClientRect();
    setAt(place_tooltip(shown.anchor, { width: size.width, height: size.height }, { width: innerWidth, height: innerHeight }));
  }, [shown]);

  if (!shown) return null;
  return (
    <div
      ref={tip}
      class="page-tooltip"
      aria-hidden="true"
      style={at ? { left: `${at.left}px`, top: `${at.top}px` } : { left: '0px', top: '0px', visibility: 'hidden' }}
    >
      {shown.text}
    </div>
  );
}
