// Key to canvas in the browser build, in Debian's headless Chromium: performance.now() at the
// key's keydown event against the moment the game draws the first changed picture into the
// canvas (in the animation frame that shows it). Prints min / median / max per key, as
// tests/platform/desktop/latency.sh does for the desktop. A measurement, not a test.
// Usage: node latency.mjs SITE_DIR [PRESSES]
import { chromium } from 'playwright-core';

import { serveFolder } from './harness.mjs';

const siteDir = process.argv[2];
const presses = Number(process.argv[3] || process.env.LATENCY_SAMPLES || 25);
if (!siteDir) {
  console.error('usage: node latency.mjs SITE_DIR [PRESSES]');
  process.exit(2);
}


// Runs in the page before its own scripts: times an armed key's keydown, and looks at three rows
// of the canvas after each of the game's draws (SDL draws the picture with drawArrays in its
// present), noting when they last changed and, for an armed key, how long after it they did.
function watchCanvas() {
  const watch = { armed: false, keyAt: 0, result: -1, lastChange: 0, draws: 0 };
  window.marvoltLatency = watch;
  addEventListener('keydown', (event) => {
    if (watch.armed && !event.repeat) {
      watch.keyAt = performance.now();
      watch.armed = false;
    }
  }, true);
  const rows = [120, 240, 360];
  let previous = null;
  const getContext = HTMLCanvasElement.prototype.getContext;
  HTMLCanvasElement.prototype.getContext = function (type, attributes) {
    const gl = getContext.call(this, type, attributes);
    if (!gl || !/webgl/.test(type) || gl.marvoltWatched) return gl;
    gl.marvoltWatched = true;
    const drawArrays = gl.drawArrays.bind(gl);
    gl.drawArrays = (...args) => {
      drawArrays(...args);
      watch.draws += 1;
      const width = gl.drawingBufferWidth;
      const now = new Uint8Array(width * 4 * rows.length);
      rows.forEach((y, n) => gl.readPixels(0, y, width, 1, gl.RGBA, gl.UNSIGNED_BYTE,
                                           now.subarray(n * width * 4, (n + 1) * width * 4)));
      if (previous && previous.length === now.length && now.every((value, n) => value === previous[n])) return;
      previous = now;
      watch.lastChange = performance.now();
      if (watch.keyAt && watch.result < 0) watch.result = watch.lastChange - watch.keyAt;
    };
    return gl;
  };
}

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

const { child: server, url } = await serveFolder(siteDir);
const browser = await chromium.launch({
  executablePath: '/usr/bin/chromium',
  args: ['--no-sandbox', '--enable-unsafe-swiftshader'],
});
const rows = [];
try {
  const page = await browser.newPage({ viewport: { width: 900, height: 760 } });
  await page.addInitScript(watchCanvas);
  const settle = async () => {
    for (let n = 0; n < 100; ++n) {
      const quiet = await page.evaluate(() => performance.now() - window.marvoltLatency.lastChange);
      if (quiet > 150) return;
      await sleep(20);
    }
  };
  const tap = async (key) => {
    await page.keyboard.down(key);
    await sleep(100);
    await page.keyboard.up(key);
    await settle();
  };
  const measure = async (label, key, back) => {
    const samples = [];
    await settle();
    for (let n = 0; n < presses; ++n) {
      await sleep(200 + Math.random() * 50);
      await page.evaluate(() => Object.assign(window.marvoltLatency, { armed: true, keyAt: 0, result: -1 }));
      await page.keyboard.down(key);
      let result = -1;
      for (let wait = 0; wait < 200 && result < 0; ++wait) {
        await sleep(10);
        result = await page.evaluate(() => window.marvoltLatency.result);
      }
      await page.keyboard.up(key);
      await page.evaluate(() => Object.assign(window.marvoltLatency, { armed: false, keyAt: 0 }));
      if (result >= 0) samples.push(result);
      await sleep(20);
      await tap(back);
    }
    samples.sort((a, b) => a - b);
    const median = samples.length % 2 ? samples[samples.length >> 1]
                                      : (samples[samples.length / 2 - 1] + samples[samples.length / 2]) / 2;
    const figures = samples.length ? [samples[0], median, samples[samples.length - 1]].map((v) => v.toFixed(1))
                                   : ['-', '-', '-'];
    rows.push([label, ...figures]);
    console.error(`  ${label.padEnd(44)} ${figures.join(' / ')} ms (${samples.length} presses)`);
  };

  await page.goto(url);
  await page.waitForFunction(() => document.getElementById('start-title').textContent.startsWith('Click'), null,
                             { timeout: 60000 });
  await page.click('#start');
  await sleep(3000);  // loading and the speed calibration
  await measure('browser title: X opens the instructions', 'x', ' ');
  await tap('z');
  await tap(' ');
  await sleep(1000);
  await tap('p');
  // The pace the page kept meanwhile: the paused stage still draws a frame every pass.
  const draws = await page.evaluate(() => window.marvoltLatency.draws);
  await sleep(2000);
  const rate = ((await page.evaluate(() => window.marvoltLatency.draws)) - draws) / 2;
  console.error(`  the paused stage drew ${rate.toFixed(1)} frames a second`);
  await measure('browser play: P resumes the paused stage', 'p', 'p');
} finally {
  await browser.close();
  server.kill();
}
console.log('| what | min / median / max (ms) |');
console.log('|---|---|');
for (const [label, low, median, high] of rows) console.log(`| ${label} | ${low} / ${median} / ${high} |`);
