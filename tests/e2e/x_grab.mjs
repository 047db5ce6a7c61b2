// The X screen as the compositor shows it, for checks of what is really drawn: a part of
// it grabbed (x_screen grab) and saved as a PNG under OUT.
import { execFileSync } from 'node:child_process';
import { writeFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { deflateSync } from 'node:zlib';
import { OUT, SEND_CLOSE } from './support.mjs';

export const X_SCREEN = join(dirname(SEND_CLOSE), 'x_screen');

// A part of the screen, as the compositor shows it.
export function grab(x, y, width, height) {
  const ppm = execFileSync(X_SCREEN, ['grab', x, y, width, height].map(String), { maxBuffer: 64 << 20 });
  const header = ppm.indexOf('255\n') + 4;
  return { width, height, data: ppm.subarray(header), at: (px, py) => [...ppm.subarray(header + 3 * (py * width + px), header + 3 * (py * width + px) + 3)] };
}

export function savePng(image, name) {
  const crcTable = Array.from({ length: 256 }, (_, n) => {
    let c = n;
    for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
    return c >>> 0;
  });
  const crc = (buf) => {
    let c = 0xffffffff;
    for (const b of buf) c = crcTable[(c ^ b) & 255] ^ (c >>> 8);
    return (c ^ 0xffffffff) >>> 0;
  };
  const chunk = (type, data) => {
    const out = Buffer.alloc(12 + data.length);
    out.writeUInt32BE(data.length, 0);
    out.write(type, 4, 'ascii');
    data.copy(out, 8);
    out.writeUInt32BE(crc(out.subarray(4, 8 + data.length)), 8 + data.length);
    return out;
  };
  const rows = Buffer.alloc((image.width * 3 + 1) * image.height);
  for (let y = 0; y < image.height; y++) image.data.copy(rows, y * (image.width * 3 + 1) + 1, y * image.width * 3, (y + 1) * image.width * 3);
  const ihdr = Buffer.alloc(13);
  ihdr.writeUInt32BE(image.width, 0);
  ihdr.writeUInt32BE(image.height, 4);
  ihdr.set([8, 2, 0, 0, 0], 8);
  const file = join(OUT, `${name}.png`);
  writeFileSync(file, Buffer.concat([Buffer.from([137, 80, 78, 71, 13, 10, 26, 10]), chunk('IHDR', ihdr), chunk('IDAT', deflateSync(rows)), chunk('IEND', Buffer.alloc(0))]));
  return file;
}

// The screen under an element of the page: its box moved by the window's place.
export async function grab_element(app, selector) {
  const box = await app.run((s) => {
    const element = document.querySelector(s);
    if (!element) return null;
    const r = element.getBoundingClientRect();
    return [window.screenX + r.left, window.screenY + r.top, r.width, r.height].map(Math.round);
  }, selector);
  if (!box) throw new Error(`no ${selector} to grab`);
  return { box, image: grab(...box) };
}

// The share of the pixel rows of two grabs of one size that differ anywhere.
export function changed_rows(a, b) {
  const row = a.width * 3;
  let changed = 0;
  for (let y = 0; y < a.height; y++) if (a.data.subarray(y * row, (y + 1) * row).compare(b.data.subarray(y * row, (y + 1) * row)) !== 0) changed++;
  return a.height === 0 ? 0 : changed / a.height;
}
