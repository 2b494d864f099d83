// What the browser tests see of a picture: Chromium's PNG screenshots read back into pixels, and
// measures of them.
import { inflateSync } from 'node:zlib';

// A PNG reader, enough for Chromium's screenshots (8-bit RGB or RGBA, not interlaced).
export function decodePng(png) {
  let at = 8;
  let width = 0, height = 0, channels = 0;
  const data = [];
  while (at < png.length) {
    const length = png.readUInt32BE(at);
    const type = png.toString('latin1', at + 4, at + 8);
    const body = png.subarray(at + 8, at + 8 + length);
    if (type === 'IHDR') {
      width = body.readUInt32BE(0);
      height = body.readUInt32BE(4);
      if (body[8] !== 8 || body[12] !== 0) throw new Error('unexpected PNG layout');
      channels = { 2: 3, 6: 4 }[body[9]];
      if (!channels) throw new Error('unexpected PNG colour type ' + body[9]);
    }
    if (type === 'IDAT') data.push(body);
    at += 12 + length;
  }
  const raw = inflateSync(Buffer.concat(data));
  const stride = width * channels;
  const pixels = Buffer.alloc(stride * height);
  for (let y = 0; y < height; ++y) {
    const filter = raw[y * (stride + 1)];
    const line = raw.subarray(y * (stride + 1) + 1, (y + 1) * (stride + 1));
    for (let x = 0; x < stride; ++x) {
      const left = x >= channels ? pixels[y * stride + x - channels] : 0;
      const up = y > 0 ? pixels[(y - 1) * stride + x] : 0;
      const corner = x >= channels && y > 0 ? pixels[(y - 1) * stride + x - channels] : 0;
      let value = line[x];
      if (filter === 1) value += left;
      else if (filter === 2) value += up;
      else if (filter === 3) value += (left + up) >> 1;
      else if (filter === 4) {
        const guess = left + up - corner;
        const [a, b, c] = [Math.abs(guess - left), Math.abs(guess - up), Math.abs(guess - corner)];
        value += a <= b && a <= c ? left : b <= c ? up : corner;
      }
      pixels[y * stride + x] = value & 0xff;
    }
  }
  return { width, height, channels, pixels };
}

// Share of pixels that are not black, and how many pixels differ between two pictures.
export function litShare(picture) {
  let lit = 0;
  for (let n = 0; n < picture.width * picture.height; ++n) {
    const p = n * picture.channels;
    if (picture.pixels[p] > 16 || picture.pixels[p + 1] > 16 || picture.pixels[p + 2] > 16) lit += 1;
  }
  return lit / (picture.width * picture.height);
}
export function changedPixels(a, b) {
  let changed = 0;
  for (let n = 0; n < a.width * a.height; ++n) {
    const p = n * a.channels;
    if (a.pixels[p] !== b.pixels[p] || a.pixels[p + 1] !== b.pixels[p + 1] || a.pixels[p + 2] !== b.pixels[p + 2]) {
      changed += 1;
    }
  }
  return changed;
}

// How many pixels `test(red, green, blue)` accepts.
export function countPixels(picture, test) {
  let count = 0;
  for (let n = 0; n < picture.width * picture.height; ++n) {
    const p = n * picture.channels;
    if (test(picture.pixels[p], picture.pixels[p + 1], picture.pixels[p + 2])) count += 1;
  }
  return count;
}

// The pixels of the theatre's timeline bar, which fills with the place watched: none before the
// replay itself is shown.
export function timelineFill(picture) {
  return countPixels(picture, (red, green, blue) => red > 60 && red < 100 && green > 150 && green < 190 && blue > 230);
}
