// Line icons of the page, drawn from the icon set's path data. Only the path data is
// taken from the files, so no markup of the files reaches the page.
import arrowCounterClockwise from '@phosphor-icons/core/assets/regular/arrow-counter-clockwise.svg?raw';
import arrowLeft from '@phosphor-icons/core/assets/regular/arrow-left.svg?raw';
import arrowUp from '@phosphor-icons/core/assets/regular/arrow-up.svg?raw';
import calendarBlank from '@phosphor-icons/core/assets/regular/calendar-blank.svg?raw';
import calendarDots from '@phosphor-icons/core/assets/regular/calendar-dots.svg?raw';
import caretLeft from '@phosphor-icons/core/assets/regular/caret-left.svg?raw';
import caretRight from '@phosphor-icons/core/assets/regular/caret-right.svg?raw';
import check from '@phosphor-icons/core/assets/regular/check.svg?raw';
import dotsThree from '@phosphor-icons/core/assets/regular/dots-three.svg?raw';
import folderPlus from '@phosphor-icons/core/assets/regular/folder-plus.svg?raw';
import folder from '@phosphor-icons/core/assets/regular/folder.svg?raw';
import pause from '@phosphor-icons/core/assets/regular/pause.svg?raw';
import play from '@phosphor-icons/core/assets/regular/play.svg?raw';
import plus from '@phosphor-icons/core/assets/regular/plus.svg?raw';
import pushPinSlash from '@phosphor-icons/core/assets/regular/push-pin-slash.svg?raw';
import pushPin from '@phosphor-icons/core/assets/regular/push-pin.svg?raw';
import spinnerGap from '@phosphor-icons/core/assets/regular/spinner-gap.svg?raw';
import tag from '@phosphor-icons/core/assets/regular/tag.svg?raw';
import timer from '@phosphor-icons/core/assets/regular/timer.svg?raw';
import trash from '@phosphor-icons/core/assets/regular/trash.svg?raw';
import x from '@phosphor-icons/core/assets/regular/x.svg?raw';

function path_data(svg: string): string[] {
  return [...svg.matchAll(/\sd="([^"]*)"/g)].map((match) => match[1]);
}

const sources = {
  back: arrowCounterClockwise,
  'arrow-left': arrowLeft,
  'arrow-up': arrowUp,
  calendar: calendarBlank,
  reminder: calendarDots,
  'caret-left': caretLeft,
  'caret-right': caretRight,
  check,
  more: dotsThree,
  folder,
  'folder-plus': folderPlus,
  pause,
  play,
  plus,
  pin: pushPin,
  unpin: pushPinSlash,
  spinner: spinnerGap,
  tag,
  timer,
  trash,
  close: x,
} as const;

export type IconName = keyof typeof sources;

const paths = new Map<IconName, string[]>(
  Object.entries(sources).map(([name, svg]) => [name as IconName, path_data(svg)]),
);

export function Icon({ name, class: extra }: { name: IconName; class?: string }) {
  return (
    <svg class={extra ? `icon ${extra}` : 'icon'} viewBox="0 0 256 256" aria-hidden="true" focusable="false">
      {paths.get(name)?.map((d) => <path d={d} />)}
    </svg>
  );
}
