// Icons of the line-icon set, drawn in the text colour. Only the path data (and the
// lighter layer's opacity of the two-tone weight) is taken from the files, so no markup of
// theirs reaches the page.
import arrowUp from '@phosphor-icons/core/assets/bold/arrow-up-bold.svg?raw';
import calendar from '@phosphor-icons/core/assets/duotone/calendar-blank-duotone.svg?raw';
import tag from '@phosphor-icons/core/assets/duotone/tag-duotone.svg?raw';
import timer from '@phosphor-icons/core/assets/duotone/timer-duotone.svg?raw';
import back from '@phosphor-icons/core/assets/regular/arrow-counter-clockwise.svg?raw';
import arrowLeft from '@phosphor-icons/core/assets/regular/arrow-left.svg?raw';
import reminder from '@phosphor-icons/core/assets/regular/calendar-dots.svg?raw';
import caretLeft from '@phosphor-icons/core/assets/regular/caret-left.svg?raw';
import caretRight from '@phosphor-icons/core/assets/regular/caret-right.svg?raw';
import check from '@phosphor-icons/core/assets/regular/check.svg?raw';
import more from '@phosphor-icons/core/assets/regular/dots-three.svg?raw';
import folderPlus from '@phosphor-icons/core/assets/regular/folder-plus.svg?raw';
import folder from '@phosphor-icons/core/assets/regular/folder.svg?raw';
import pause from '@phosphor-icons/core/assets/regular/pause.svg?raw';
import play from '@phosphor-icons/core/assets/regular/play.svg?raw';
import plus from '@phosphor-icons/core/assets/regular/plus.svg?raw';
import unpin from '@phosphor-icons/core/assets/regular/push-pin-slash.svg?raw';
import pin from '@phosphor-icons/core/assets/regular/push-pin.svg?raw';
import spinner from '@phosphor-icons/core/assets/regular/spinner-gap.svg?raw';
import trash from '@phosphor-icons/core/assets/regular/trash.svg?raw';
import close from '@phosphor-icons/core/assets/regular/x.svg?raw';
import download from '@phosphor-icons/core/assets/regular/download-simple.svg?raw';
import checkSquare from '@phosphor-icons/core/assets/duotone/check-square-duotone.svg?raw';
import folderOpen from '@phosphor-icons/core/assets/duotone/folder-open-duotone.svg?raw';
import keyboard from '@phosphor-icons/core/assets/duotone/keyboard-duotone.svg?raw';
import notePencil from '@phosphor-icons/core/assets/duotone/note-pencil-duotone.svg?raw';
import magnifyingGlass from '@phosphor-icons/core/assets/regular/magnifying-glass.svg?raw';
import fileText from '@phosphor-icons/core/assets/regular/file-text.svg?raw';
import columns from '@phosphor-icons/core/assets/regular/columns.svg?raw';
import gearSix from '@phosphor-icons/core/assets/regular/gear-six.svg?raw';
import signOut from '@phosphor-icons/core/assets/regular/sign-out.svg?raw';
import dotsSixVertical from '@phosphor-icons/core/assets/regular/dots-six-vertical.svg?raw';
import link from '@phosphor-icons/core/assets/regular/link.svg?raw';
import eye from '@phosphor-icons/core/assets/regular/eye.svg?raw';
import eyeSlash from '@phosphor-icons/core/assets/regular/eye-slash.svg?raw';
import eyedropper from '@phosphor-icons/core/assets/regular/eyedropper.svg?raw';

export const icons = {
  arrowUp,
  calendar,
  tag,
  timer,
  close,
  back,
  arrowLeft,
  reminder,
  caretLeft,
  caretRight,
  check,
  more,
  folder,
  folderPlus,
  pause,
  play,
  plus,
  pin,
  unpin,
  spinner,
  trash,
  download,
  checkSquare,
  folderOpen,
  keyboard,
  notePencil,
  search: magnifyingGlass,
  file: fileText,
  columns,
  gear: gearSix,
  quit: signOut,
  grip: dotsSixVertical,
  link,
  eye,
  eyeSlash,
  eyedropper,
} as const;
export type IconName = keyof typeof icons;

interface IconPath {
  d: string;
  opacity?: string;
}

function icon_paths(svg: string): IconPath[] {
  return [...svg.matchAll(/<path\b([^>]*)>/g)].flatMap((match) => {
    const d = /\sd="([^"]*)"/.exec(match[1])?.[1];
    if (!d) return [];
    const opacity = /\sopacity="([0-9.]+)"/.exec(match[1])?.[1];
    return [{ d, opacity }];
  });
}

const paths = new Map<IconName, IconPath[]>();

function paths_of(name: IconName): IconPath[] {
  let found = paths.get(name);
  if (!found) {
    found = icon_paths(icons[name]);
    paths.set(name, found);
  }
  return found;
}

export function Icon({ name, class: extra }: { name: IconName; class?: string }) {
  return (
    <svg
      class={extra ? `icon icon-${name} ${extra}` : `icon icon-${name}`}
      viewBox="0 0 256 256"
      aria-hidden="true"
      focusable="false"
    >
      {paths_of(name).map((path) => (
        <path d={path.d} opacity={path.opacity} />
      ))}
    </svg>
  );
}
