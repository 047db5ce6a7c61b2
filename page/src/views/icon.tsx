// Icons of the line-icon set, drawn in the text colour: each SVG file is imported as text
// and used as a mask, so the page loads no image files of its own.
import arrowUp from '@phosphor-icons/core/assets/bold/arrow-up-bold.svg?raw';
import calendar from '@phosphor-icons/core/assets/duotone/calendar-blank-duotone.svg?raw';
import tag from '@phosphor-icons/core/assets/duotone/tag-duotone.svg?raw';
import timer from '@phosphor-icons/core/assets/duotone/timer-duotone.svg?raw';
import close from '@phosphor-icons/core/assets/regular/x.svg?raw';
import arrowLeft from '@phosphor-icons/core/assets/regular/arrow-left.svg?raw';
import download from '@phosphor-icons/core/assets/regular/download-simple.svg?raw';
import checkSquare from '@phosphor-icons/core/assets/duotone/check-square-duotone.svg?raw';
import folderOpen from '@phosphor-icons/core/assets/duotone/folder-open-duotone.svg?raw';
import keyboard from '@phosphor-icons/core/assets/duotone/keyboard-duotone.svg?raw';
import notePencil from '@phosphor-icons/core/assets/duotone/note-pencil-duotone.svg?raw';

export const icons = {
  arrowUp,
  calendar,
  tag,
  timer,
  close,
  arrowLeft,
  download,
  checkSquare,
  folderOpen,
  keyboard,
  notePencil,
} as const;
export type IconName = keyof typeof icons;

const urls = new Map<IconName, string>();

function mask_url(name: IconName): string {
  let url = urls.get(name);
  if (!url) {
    url = `url("data:image/svg+xml,${encodeURIComponent(icons[name])}")`;
    urls.set(name, url);
  }
  return url;
}

export function Icon({ name }: { name: IconName }) {
  const url = mask_url(name);
  return (
    <span
      class={`icon icon-${name}`}
      aria-hidden="true"
      style={{
        display: 'inline-block',
        width: '1.15em',
        height: '1.15em',
        backgroundColor: 'currentColor',
        maskImage: url,
        WebkitMaskImage: url,
        maskSize: 'contain',
        WebkitMaskSize: 'contain',
        maskRepeat: 'no-repeat',
        WebkitMaskRepeat: 'no-repeat',
      }}
    />
  );
}
