// @vitest-environment happy-dom
import { act, cleanup, render } from '@testing-library/preact';
import { afterEach, describe, expect, it, vi } from 'vitest';
import type { FocusSummary } from '../model/focus_summary';
import type { PageStore } from '../store/page_store';
import type { Command } from './command_list';
import { PaneActionsMenu } from './pane_actions';

const summary: FocusSummary = { intervals: [], items: new Map(), days: new Map() };
const commands: Command[] = [
  { name: 'Search', icon: 'calendar', key: '', slot: 'search', go: () => {} },
  { name: 'Trash', icon: 'trash', key: '', slot: '', go: () => {} },
];

function open_menu() {
  const store = {
    panel: 'paneActions',
    mode: 'date',
    weekDay: '',
    date: '2026-12-19',
    hideCompleted: false,
    changed: vi.fn(),
    pref: vi.fn(),
  } as unknown as PageStore;
  render(<PaneActionsMenu store={store} commands={commands} summary={summary} />);
  return store;
}

const press = (key: string) => window.dispatchEvent(new KeyboardEvent('keydown', { key, bubbles: true, cancelable: true }));
const second_page = () => document.querySelector('[data-extra]') !== null;
// The render a key asks for comes in a microtask; its effects only after the next frame.
const rendered = () => new Promise<void>((resolve) => queueMicrotask(() => queueMicrotask(resolve)));

describe('pane actions menu keys', () => {
  afterEach(cleanup);

  it('answers keys pressed before the effects of the last page turn have run', async () => {
    const store = open_menu();
    await act(() => {
      press('ArrowRight');
    });
    expect(second_page()).toBe(true);
    // Back to the first page, then at once Escape again: the menu closes.
    press('Escape');
    await rendered();
    expect(second_page()).toBe(false);
    expect(store.panel).toBe('paneActions');
    press('Escape');
    expect(store.panel).toBe('');
  });

  it('turns back on Left pressed right after turning to the second page', async () => {
    const store = open_menu();
    press('ArrowRight');
    await rendered();
    expect(second_page()).toBe(true);
    press('ArrowLeft');
    await rendered();
    expect(second_page()).toBe(false);
    expect(store.panel).toBe('paneActions');
  });
});
