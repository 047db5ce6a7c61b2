// The six-step onboarding tour, shown once after the first folder opens and again from
// the settings. Its practice fields write nothing anywhere.
import { useEffect, useLayoutEffect, useRef, useState } from 'preact/hooks';
import { key_label, shortcut_label } from '../i18n/key_labels';
import { pick_language_text } from '../i18n/messages';
import { down_shortcut } from '../model/accelerator';
import { is_valid_folder_name } from '../model/folder_name';
import { day_text } from '../store/note_model';
import type { PageStore } from '../store/page_store';
import { read_stored, write_stored } from '../storage';
import { Icon, type IconName } from './icon';
import { LanguagePicker } from './settings_controls';
import { invalid_folder_text } from './settings_panel';

export type TourStart = 'library' | 'daily';
export const tour_key = 'quillnest:tour:v1';

export function tour_seen(): boolean {
  return read_stored<unknown>(tour_key, false) === true;
}

const steps: ReadonlyArray<readonly [IconName, string, string]> = [
  ['folderOpen', '要把筆記存在哪裡？', 'Where do your notes live?'],
  ['calendar', '每日筆記資料夾', 'Daily notes folder'],
  ['notePencil', '記下第一個想法', 'Capture a thought'],
  ['checkSquare', '把便條變成待辦', 'Turn a note into a task'],
  ['calendar', '寫給明天的自己', 'Leave a note for tomorrow'],
  ['keyboard', '隨時叫出抽屜', 'A shortcut to your drawer'],
];
const last_step = steps.length - 1;

function PracticeCapture({ field }: { field: { current: HTMLInputElement | null } }) {
  const [text, setText] = useState('');
  const [shown, setShown] = useState<string | null>(null);
  const placeholder = pick_language_text('開場用一段海浪聲', 'Open with the sound of waves');
  if (shown !== null) {
    return (
      <div class="practice-result">
        <span class="day">{pick_language_text('今天', 'Today')}</span>
        <span dir="auto">{shown}</span>
        <button
          type="button"
          onClick={() => {
            setText('');
            setShown(null);
          }}
        >
          {pick_language_text('再試一次', 'Try again')}
        </button>
      </div>
    );
  }
  return (
    <form
      class="practice-capture"
      onSubmit={(event) => {
        event.preventDefault();
        setShown(text.trim() || placeholder);
      }}
    >
      <input
        ref={field}
        type="text"
        value={text}
        placeholder={placeholder}
        aria-label={pick_language_text('試寫便條', 'Practice note')}
        onInput={(event) => setText(event.currentTarget.value)}
      />
      <button type="submit" aria-label={pick_language_text('預覽送出', 'Preview note')}>
        <Icon name="arrowUp" />
      </button>
    </form>
  );
}

function PracticeTask() {
  const [done, setDone] = useState(false);
  return (
    <label class="practice-task">
      <input type="checkbox" checked={done} onChange={(event) => setDone(event.currentTarget.checked)} />
      <span>{pick_language_text('整理漁港的照片', 'Sort the harbor photos')}</span>
      <code>{done ? '[x]' : '[ ]'}</code>
    </label>
  );
}

function FutureDayExample() {
  const [tomorrow, setTomorrow] = useState(false);
  return (
    <div class="practice-future">
      {tomorrow ? (
        <span class="day-chip">
          {pick_language_text('明天', 'Tomorrow')}
          <button type="button" aria-label={pick_language_text('回到今天', 'Go to today')} onClick={() => setTomorrow(false)}>
            <Icon name="close" />
          </button>
        </span>
      ) : (
        <button type="button" class="day-chip" onClick={() => setTomorrow(true)}>
          <Icon name="calendar" />
          {pick_language_text('選擇明天', 'Choose tomorrow')}
        </button>
      )}
      <span class="example-entry">{pick_language_text('和船長確認採訪時間', 'Confirm the interview time with the captain')}</span>
    </div>
  );
}

function ShortcutKeys({ store }: { store: PageStore }) {
  const key = store.key ? shortcut_label(store.key) : store.downRegistered ? shortcut_label(down_shortcut) : '';
  const caps: Array<[string, string]> = [
    ...(key ? [[key, pick_language_text('叫出抽屜', 'Open drawer')] as [string, string]] : []),
    ['Esc', pick_language_text('收合', 'Collapse')],
    [key_label('Ctrl+,'), pick_language_text('設定', 'Settings')],
  ];
  return (
    <>
      <p>
        {key
          ? pick_language_text(
              '在任何 App 按下快捷鍵叫出抽屜。寫完後按 Esc，回到手邊的事。',
              'Use your shortcut to open the drawer from any app. Press Esc to put it away.',
            )
          : pick_language_text(
              '在設定中選擇叫出抽屜的快捷鍵。寫完後按 Esc 收合。',
              'Choose a shortcut in Settings to open the drawer. Press Esc to close it.',
            )}
      </p>
      <dl class="key-caps">
        {caps.map(([cap, meaning]) => (
          <div>
            <dt>
              <kbd>{cap}</kbd>
            </dt>
            <dd>{meaning}</dd>
          </div>
        ))}
      </dl>
    </>
  );
}

export function OnboardingTour({ store, start, onClose }: { store: PageStore; start: TourStart; onClose: () => void }) {
  const [step, setStep] = useState(start === 'daily' ? 1 : 0);
  const [name, setName] = useState(store.config.dailyFolder);
  const [busy, setBusy] = useState(false);
  const [failed, setFailed] = useState(false);
  const dialog = useRef<HTMLDialogElement>(null);
  const body = useRef<HTMLDivElement>(null);
  const next = useRef<HTMLButtonElement>(null);
  const practice = useRef<HTMLInputElement>(null);
  const current = store.config.dailyFolder;
  const valid = is_valid_folder_name(name);
  const changedName = name.trim() !== current;

  useLayoutEffect(() => {
    const element = dialog.current;
    if (element && !element.open) element.showModal();
    return () => element?.close();
  }, []);
  useEffect(() => {
    body.current?.scrollTo({ top: 0 });
    if (step === 2) practice.current?.focus();
    else next.current?.focus();
  }, [step]);

  const finish = () => {
    if (busy) return;
    write_stored(tour_key, true);
    onClose();
    store.focus();
  };
  const forward = async () => {
    if (busy || (step === 1 && !valid)) return;
    if (step === last_step) return finish();
    if (step === 1 && changedName) {
      setBusy(true);
      try {
        const applied = await store.setDailyFolder(name.trim());
        if (!applied) {
          setFailed(true);
          return;
        }
        setName(name.trim());
      } catch (error) {
        store.report(error);
        setFailed(true);
        return;
      } finally {
        setBusy(false);
      }
    }
    setStep(step + 1);
  };
  const back = () => {
    setName(current);
    setFailed(false);
    setStep(Math.max(0, step - 1));
  };

  const [icon, chinese, english] = steps[step];
  const title = pick_language_text(chinese, english);
  const nextLabel =
    step === 0
      ? pick_language_text('使用此資料夾', 'Use this folder')
      : step === 1 && changedName
        ? pick_language_text('套用並繼續', 'Apply & continue')
        : step === last_step
          ? pick_language_text('開始記錄', 'Start writing')
          : pick_language_text('下一步', 'Next');
  const today = day_text();

  return (
    <dialog
      ref={dialog}
      class="onboarding"
      aria-labelledby="onboarding-title"
      onCancel={(event) => {
        event.preventDefault();
        finish();
      }}
    >
      <header class="onboarding-head">
        <Icon name={icon} />
        <h2 id="onboarding-title" aria-live="polite">
          {title}
        </h2>
        <button type="button" disabled={busy} onClick={finish}>
          {pick_language_text('跳過教學', 'Skip tour')}
        </button>
      </header>
      <div class="body" ref={body}>
        {step === 0 ? (
          <>
            <p class="path" dir="ltr" title={store.root}>
              {store.root}
            </p>
            <button type="button" onClick={() => void store.openRoot('choose')}>
              {pick_language_text('切換資料夾', 'Change folder')}
            </button>
            <LanguagePicker store={store} />
            {store.error ? <p role="alert">{store.error}</p> : null}
          </>
        ) : null}
        {step === 1 ? (
          <>
            <p>
              {pick_language_text(
                '使用 Obsidian？填入筆記庫根目錄下的每日筆記資料夾名稱。原本的筆記會留在原處。',
                'Using Obsidian? Enter the name of the daily notes folder directly inside your vault. Existing files stay in place.',
              )}
            </p>
            <form
              class="daily-folder"
              onSubmit={(event) => {
                event.preventDefault();
                void forward();
              }}
            >
              <input
                type="text"
                value={name}
                placeholder="Daily"
                aria-label={pick_language_text('每日筆記資料夾', 'Daily notes folder')}
                aria-invalid={!valid}
                onInput={(event) => {
                  setName(event.currentTarget.value);
                  setFailed(false);
                }}
              />
              <span>/{today}.md</span>
            </form>
            {!valid ? <p role="alert">{invalid_folder_text()}</p> : null}
            {failed ? (
              <p role="alert">{pick_language_text('未能更新資料夾，請再試一次。', 'Couldn’t update the folder. Please try again.')}</p>
            ) : null}
          </>
        ) : null}
        {step === 2 ? (
          <>
            <p>
              {pick_language_text(
                '在輸入框寫下想法，按 Enter 存到今天。這裡可以試打，內容不會存檔。',
                'Type a thought and press Enter to add it to Today. This practice field won’t save anything.',
              )}
            </p>
            <PracticeCapture field={practice} />
          </>
        ) : null}
        {step === 3 ? (
          <>
            <p>
              {pick_language_text(
                '先輸入 [ ] 和一個空格，再寫下要做的事。試著點一下方框，勾掉這件待辦。',
                'Start a note with [ ] and a space. Try clicking the box below to check off the task.',
              )}
            </p>
            <PracticeTask />
          </>
        ) : null}
        {step === 4 ? (
          <>
            <p>
              {pick_language_text(
                '點日期標題，選一天記下想法。向左滑就能翻到未來，點 × 回到今天。右側的「⋯」可查看一週待辦。',
                'Click a date heading to write ahead. Swipe left to see future days, or click × for today. Use ⋯ on the right for this week’s tasks.',
              )}
            </p>
            <FutureDayExample />
          </>
        ) : null}
        {step === 5 ? <ShortcutKeys store={store} /> : null}
      </div>
      <footer class="onboarding-foot">
        <button type="button" disabled={busy || step === 0} onClick={back}>
          {pick_language_text('上一步', 'Back')}
        </button>
        <div
          class="dots"
          role="progressbar"
          aria-label={pick_language_text('教學進度', 'Tour progress')}
          aria-valuemin={1}
          aria-valuemax={steps.length}
          aria-valuenow={step + 1}
        >
          {steps.map((_, index) => (
            <span class={index === step ? 'dot active' : 'dot'} />
          ))}
        </div>
        <button
          type="button"
          class="next"
          ref={next}
          disabled={busy || (step === 1 && !valid)}
          onClick={() => void forward()}
        >
          {nextLabel}
        </button>
      </footer>
    </dialog>
  );
}
