// @vitest-environment happy-dom
import { cleanup, fireEvent, render, screen } from '@testing-library/preact';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { resolve_language } from '../i18n/messages';
import type { PageStore } from '../store/page_store';
import { OnboardingTour, tour_key } from './onboarding_tour';
import { SettingsPanel } from './settings_panel';

// A store with just what these views read and call.
function fake_store(extra: Partial<PageStore> = {}): PageStore {
  const store = {
    settingsTab: 'notes',
    config: { dailyFolder: 'Daily' },
    root: '/notes',
    docs: [],
    data: { root: '/notes', docs: [], skipped: 0 },
    language: 'en',
    key: 'Cmd+Alt+Shift+ArrowUp',
    downRegistered: true,
    login: 0,
    height: 34,
    size: 14,
    sticky: false,
    hoverPreview: true,
    bottomHandle: false,
    autoLink: false,
    error: '',
    changed: vi.fn(),
    pref: vi.fn(),
    setDailyFolder: vi.fn(async () => true),
    setLogin: vi.fn(async () => {}),
    openRoot: vi.fn(async () => {}),
    refresh: vi.fn(async () => {}),
    call: vi.fn(async () => null),
    report: vi.fn(),
    focus: vi.fn(),
    escape: vi.fn(async () => {}),
    setKey: vi.fn(async () => {}),
    setLanguage: vi.fn(async () => {}),
    ...extra,
  };
  return store as unknown as PageStore;
}

beforeEach(() => {
  resolve_language('en');
  // happy-dom's dialog has no modal mode of its own.
  HTMLDialogElement.prototype.showModal ??= function (this: HTMLDialogElement) {
    this.open = true;
  };
});
afterEach(() => {
  cleanup();
  localStorage.clear();
});

describe('the daily-folder form', () => {
  it.each([
    ['the current folder with blanks around it', '  Daily  ', true],
    ['a hidden folder', '.daily', true],
    ['a path', 'a/b', true],
    ['a new plain name', 'Journal', false],
  ])('Apply with %s: disabled %s', (_name, typed, disabled) => {
    render(<SettingsPanel store={fake_store()} />);
    fireEvent.input(screen.getByLabelText('Daily notes folder', { selector: 'input' }), { target: { value: typed } });
    expect((screen.getByText('Apply') as HTMLButtonElement).disabled).toBe(disabled);
  });

  it('submits the trimmed name', async () => {
    const store = fake_store();
    render(<SettingsPanel store={store} />);
    fireEvent.input(screen.getByLabelText('Daily notes folder', { selector: 'input' }), { target: { value: ' Journal ' } });
    fireEvent.submit(screen.getByLabelText('Daily notes folder', { selector: 'input' }).closest('form')!);
    expect(store.setDailyFolder).toHaveBeenCalledWith('Journal');
  });
});

it('the drawer height slider sends every movement', () => {
  const store = fake_store({ settingsTab: 'display' });
  render(<SettingsPanel store={store} />);
  const slider = screen.getByLabelText('Drawer height');
  fireEvent.input(slider, { target: { value: '40' } });
  fireEvent.input(slider, { target: { value: '41' } });
  expect(store.pref).toHaveBeenNthCalledWith(1, 'height', 40);
  expect(store.pref).toHaveBeenNthCalledWith(2, 'height', 41);
});

it('tabs move with the arrow keys, wrapping', () => {
  const store = fake_store({ settingsTab: 'general' });
  render(<SettingsPanel store={store} />);
  fireEvent.keyDown(screen.getByRole('tablist'), { key: 'ArrowLeft' });
  expect(store.settingsTab).toBe('help');
  fireEvent.keyDown(screen.getByRole('tablist'), { key: 'Home' });
  expect(store.settingsTab).toBe('general');
  fireEvent.keyDown(screen.getByRole('tablist'), { key: 'ArrowRight', ctrlKey: true });
  expect(store.settingsTab).toBe('general');
});

describe('the tour', () => {
  it('an unchanged folder name moves on without writing the settings', async () => {
    const store = fake_store();
    render(<OnboardingTour store={store} start="daily" onClose={() => {}} />);
    fireEvent.click(screen.getByText('Next'));
    expect(await screen.findByText('Capture a thought')).toBeTruthy();
    expect(store.setDailyFolder).not.toHaveBeenCalled();
  });

  it('a failed folder change stays on the step with its alert', async () => {
    const store = fake_store({ setDailyFolder: vi.fn(async () => false) });
    render(<OnboardingTour store={store} start="daily" onClose={() => {}} />);
    fireEvent.input(screen.getByLabelText('Daily notes folder', { selector: 'input' }), { target: { value: 'Journal' } });
    fireEvent.click(screen.getByText('Apply & continue'));
    expect(await screen.findByText('Couldn’t update the folder. Please try again.')).toBeTruthy();
    expect(screen.getByText('Daily notes folder', { selector: 'h2' })).toBeTruthy();
  });

  it('Escape finishes the tour on any step and stores its flag', () => {
    const closed = vi.fn();
    const { container } = render(<OnboardingTour store={fake_store()} start="library" onClose={closed} />);
    fireEvent(container.querySelector('dialog')!, new Event('cancel', { cancelable: true }));
    expect(closed).toHaveBeenCalled();
    expect(localStorage.getItem(tour_key)).toBe('true');
  });

  it('the practice capture writes nothing', () => {
    const store = fake_store();
    render(<OnboardingTour store={store} start="daily" onClose={() => {}} />);
    fireEvent.click(screen.getByText('Next'));
    fireEvent.input(screen.getByLabelText('Practice note'), { target: { value: '  a thought ' } });
    fireEvent.submit(screen.getByLabelText('Practice note').closest('form')!);
    expect(screen.getByText('a thought')).toBeTruthy();
    expect(store.call).not.toHaveBeenCalled();
    expect(store.setDailyFolder).not.toHaveBeenCalled();
  });
});
