import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { resolve_language } from '../i18n/messages';
import {
  check_for_update,
  close_maintenance_sheet,
  install_chosen_update,
  last_check_key,
  maintenance_state,
  open_maintenance_sheet,
  open_update_sheet,
  reset_maintenance,
  start_maintenance,
  update_error_text,
  update_maintenance,
} from './maintenance';
import { deferred, install_fake_page, MemoryStorage, type Answer, type FakePage } from './test_support';

const hour = 3_600_000;
const now = new Date(2025, 2, 10, 12, 0, 0).getTime();
const release = { version: '1.1.0', notes: { en: 'New things', 'zh-Hant': '新東西' } };
const status = { version: '1.0.1', previous: null, monitor: true };

let page: FakePage;

function setup(answers: Record<string, Answer>, stored: Record<string, string> = {}): FakePage {
  const storage = new MemoryStorage();
  for (const [key, value] of Object.entries(stored)) storage.setItem(key, value);
  page = install_fake_page(answers, storage);
  reset_maintenance();
  return page;
}

beforeEach(() => {
  vi.useFakeTimers();
  vi.setSystemTime(now);
  resolve_language('en');
});

afterEach(() => {
  vi.useRealTimers();
  vi.unstubAllGlobals();
});

const checks = () => page.native.commands('check_update').length;

describe('the daily update check', () => {
  it.each([
    ['23 hours ago: not due', now - 23 * hour, 0],
    ['24 hours ago: due', now - 24 * hour, 1],
    ['never checked: due', undefined, 1],
    ['in the future (clock moved back): due', now + hour, 1],
  ])('%s', async (_name, last, expected) => {
    setup({ maintenance_status: () => status, check_update: () => null },
          { 'quillnest:check-daily': 'true', ...(last === undefined ? {} : { [last_check_key]: String(last) }) });
    await start_maintenance();
    await vi.advanceTimersByTimeAsync(0);
    expect(checks()).toBe(expected);
  });

  it('the hourly timer checks once the day has passed', async () => {
    setup({ maintenance_status: () => status, check_update: () => null },
          { 'quillnest:check-daily': 'true', [last_check_key]: String(now - 23 * hour) });
    await start_maintenance();
    await vi.advanceTimersByTimeAsync(hour - 1);
    expect(checks()).toBe(0);
    await vi.advanceTimersByTimeAsync(1);
    expect(checks()).toBe(1);
    expect(page.storage.getItem(last_check_key)).toBe(String(now + hour));
  });

  it('stays off without the switch, and without a status', async () => {
    setup({ maintenance_status: () => status, check_update: () => release });
    await start_maintenance();
    await vi.advanceTimersByTimeAsync(2 * hour);
    expect(checks()).toBe(0);
    setup({ maintenance_status: () => { throw 'down'; }, check_update: () => release }, { 'quillnest:check-daily': 'true' });
    await start_maintenance();
    await vi.advanceTimersByTimeAsync(2 * hour);
    expect(checks()).toBe(0);
    expect(maintenance_state().status).toBeUndefined();
  });
});

describe('banners', () => {
  it('an automatic check that finds a release raises the banner; a manual one does not', async () => {
    setup({ maintenance_status: () => status, check_update: () => release }, { 'quillnest:check-daily': 'true' });
    await start_maintenance();
    await vi.advanceTimersByTimeAsync(0);
    expect(maintenance_state()).toMatchObject({ alert: 'update', release });

    setup({ maintenance_status: () => status, check_update: () => release }, { 'quillnest:check-daily': 'true' });
    update_maintenance({ status });
    await check_for_update(true);
    expect(maintenance_state().alert).toBeUndefined();
    expect(maintenance_state().release).toEqual(release);
  });

  it('keeps an incident banner and does not raise over an open update sheet', async () => {
    setup({ maintenance_status: () => ({ ...status, previous: 'panic' }), check_update: () => release },
          { 'quillnest:check-daily': 'true' });
    await start_maintenance();
    await vi.advanceTimersByTimeAsync(0);
    expect(maintenance_state().alert).toBe('incident');

    setup({ check_update: () => release }, { 'quillnest:check-daily': 'true' });
    update_maintenance({ status, screen: 'update' });
    await check_for_update(false);
    expect(maintenance_state().alert).toBeUndefined();
  });

  it('an interface error raises its banner, the resize-observer notices never do', async () => {
    setup({ maintenance_status: () => status });
    await start_maintenance();
    const error = (message: string) => Object.assign(new Event('error'), { message, error: null });
    page.window.dispatchEvent(error('ResizeObserver loop limit exceeded'));
    page.window.dispatchEvent(error('ResizeObserver loop completed with undelivered notifications.'));
    expect(maintenance_state().alert).toBeUndefined();
    page.window.dispatchEvent(new Event('unhandledrejection'));
    expect(maintenance_state().alert).toBe('interface');
  });

  it('opening a sheet clears the banner of its kind only', () => {
    setup({});
    update_maintenance({ alert: 'incident' });
    open_maintenance_sheet('update');
    expect(maintenance_state()).toMatchObject({ alert: 'incident', screen: 'update' });
    close_maintenance_sheet();
    open_maintenance_sheet('incident');
    expect(maintenance_state().alert).toBeUndefined();
  });
});

describe('check and install outcomes', () => {
  it.each([
    ['a record without notes counts as "feed"', () => ({ version: '2.0.0' }), 'feed'],
    ['a failure keeps its key', () => { throw 'network'; }, 'network'],
  ])('%s', async (_name, answer, error) => {
    setup({ check_update: answer });
    update_maintenance({ release: release });
    await check_for_update(true);
    expect(maintenance_state()).toMatchObject({ error, checking: false });
    expect(maintenance_state().release).toBeUndefined();
  });

  it('nothing offered is null, not "no release at hand"', async () => {
    setup({ check_update: () => null });
    await check_for_update(true);
    expect(maintenance_state().release).toBeNull();
  });

  it.each([
    ['no check has run', undefined, 1],
    ['the last check found nothing', null, 1],
    ['a release is at hand', release, 0],
  ])('the update button when %s opens the sheet and checks when no release is at hand', async (_name, known, expected) => {
    setup({ check_update: () => null });
    if (known !== undefined) update_maintenance({ release: known });
    open_update_sheet();
    await vi.advanceTimersByTimeAsync(0);
    expect(maintenance_state().screen).toBe('update');
    expect(checks()).toBe(expected);
  });

  it('a cancelled chooser asks for a new check; a failure keeps its key', async () => {
    setup({ install_update: () => false });
    update_maintenance({ release });
    await install_chosen_update('1.1.0', async () => {});
    expect(maintenance_state()).toMatchObject({ error: 'recheck', installing: false, installed: false });
    expect(maintenance_state().release).toBeUndefined();

    setup({ install_update: () => { throw 'signature'; } });
    await install_chosen_update('1.1.0', async () => {});
    expect(maintenance_state().error).toBe('signature');
  });

  it('a successful install restarts, and the sheet stays open until the restart returns', async () => {
    setup({ install_update: () => true, check_update: () => release });
    const quitting = deferred<void>();
    open_maintenance_sheet('update');
    const installing = install_chosen_update('1.1.0', () => quitting.promise);
    await vi.advanceTimersByTimeAsync(0);
    expect(maintenance_state()).toMatchObject({ installed: true, installing: true });
    close_maintenance_sheet();
    expect(maintenance_state().screen).toBe('update');
    quitting.resolve();
    await installing;
    expect(maintenance_state().installing).toBe(false);
    await check_for_update(true);
    expect(page.native.commands('check_update')).toHaveLength(0);
  });
});

it.each([
  ['network', 'Couldn’t reach the update service. Try again later.'],
  ['recheck', 'Please check for updates again.'],
  ['package', 'Couldn’t install this package. Your current app is unchanged.'],
  ['busy', 'Couldn’t install this package. Your current app is unchanged.'],
  ['toString', 'Couldn’t install this package. Your current app is unchanged.'],
])('update_error_text(%s)', (key, text) => {
  expect(update_error_text(key)).toBe(text);
});
