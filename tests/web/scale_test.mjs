// The browser build's picture on a laptop's and a full HD screen: the canvas as large as the
// page's room allows at 4:3 (the sharp fit) with as many pixels of its own as the screen has
// there, whole multiples of 640x480 once the options screen's Scale row says so, kept in the
// browser's storage through a reload; the picture fills the canvas in both.
// Usage: node scale_test.mjs SITE_DIR [SHOT_DIR]
import { mkdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { chromium } from 'playwright-core';

import { pressKey } from './game_page.mjs';
import { check, serveFolder, tally } from './harness.mjs';
import { changedPixels, decodePng, litShare } from './pictures.mjs';

const siteDir = process.argv[2];
const shotDir = process.argv[3] || join(siteDir, '..', 'scale-test');
if (!siteDir) {
  console.error('usage: node scale_test.mjs SITE_DIR [SHOT_DIR]');
  process.exit(2);
}
mkdirSync(shotDir, { recursive: true });

// The rule, written again from its description: the largest 4:3 rectangle in the room, or the
// largest whole multiple of 640x480 that fits (the largest 4:3 when not even 1x does).
function expectedCanvas(width, height, whole) {
  const multiple = Math.min(Math.floor(width / 640), Math.floor(height / 480));
  if (whole && multiple >= 1) return [640 * multiple, 480 * multiple];
  return width * 3 <= height * 4 ? [width, Math.floor(width * 3 / 4)] : [Math.floor(height * 4 / 3), height];
}

const { child: server, url } = await serveFolder(siteDir);
const browser = await chromium.launch({
  executablePath: '/usr/bin/chromium',
  args: ['--no-sandbox', '--enable-unsafe-swiftshader'],
});
const consoleErrors = [];
try {
  for (const [screenWidth, screenHeight] of [[1366, 768], [1920, 1080]]) {
    const screen = `${screenWidth}x${screenHeight}`;
    const context = await browser.newContext({ viewport: { width: screenWidth, height: screenHeight } });
    const page = await context.newPage();
    page.on('console', (message) => { if (message.type() === 'error') consoleErrors.push(message.text()); });
    page.on('pageerror', (error) => consoleErrors.push(String(error)));
    const press = (key) => pressKey(page, key);
    const start = async () => {
      await page.waitForFunction(() => document.getElementById('start-title').textContent.startsWith('Click'), null,
                                 { timeout: 60000 });
      await page.click('#start');
    };
    // The canvas's own size and its size on the page in device pixels, and the room around it.
    const canvasSizes = () => page.evaluate(() => {
      const canvas = document.getElementById('canvas');
      const stage = document.getElementById('stage');
      const ratio = window.devicePixelRatio || 1;
      return {
        own: [canvas.width, canvas.height],
        shown: [Math.round(canvas.clientWidth * ratio), Math.round(canvas.clientHeight * ratio)],
        room: [Math.floor(stage.clientWidth * ratio), Math.floor(stage.clientHeight * ratio)],
      };
    });
    // Waits (20 s at most) for the canvas to take the rule's size, and for a lit picture in it.
    const waitForCanvas = async (name, whole) => {
      let sizes, picture, want;
      for (const until = Date.now() + 20000; Date.now() < until; await page.waitForTimeout(250)) {
        sizes = await canvasSizes();
        want = expectedCanvas(sizes.room[0], sizes.room[1], whole);
        const png = await page.locator('#canvas').screenshot();
        writeFileSync(join(shotDir, `${screen}-${name}.png`), png);
        picture = decodePng(png);
        const sized = sizes.own.join() === want.join() && sizes.shown.join() === want.join();
        if (sized && litShare(picture) > 0.2) break;
      }
      await page.screenshot({ path: join(shotDir, `${screen}-${name}-page.png`) });
      return { sizes, picture, want };
    };

    await page.goto(url);
    await start();
    const fit = await waitForCanvas('sharp-fit', false);
    check(`${screen}: the sharp fit sizes the canvas as large as the room allows at 4:3`,
          fit.sizes.own.join() === fit.want.join() && fit.sizes.shown.join() === fit.want.join(),
          `room ${fit.sizes.room.join('x')}, canvas ${fit.sizes.own.join('x')} shown at ${fit.sizes.shown.join('x')}, ` +
          `the rule gives ${fit.want.join('x')}`);
    check(`${screen}: the sharp fit fills the room's height`, fit.sizes.own[1] === fit.sizes.room[1],
          `${fit.sizes.own[1]} of ${fit.sizes.room[1]}`);
    check(`${screen}: the title fills the sharp fit's canvas`, litShare(fit.picture) > 0.2,
          `${(litShare(fit.picture) * 100).toFixed(1)}% lit`);

    // A key pressed again until the canvas shows its effect (10 s a try): a page slowed by other
    // work may show a frame only every few hundred milliseconds, and a press between two frames
    // is not seen.
    const canvasPicture = async () => decodePng(await page.locator('#canvas').screenshot());
    const pressUntilSeen = async (key) => {
      const before = await canvasPicture();
      for (let tries = 0; tries < 3; ++tries) {
        await press(key);
        for (const until = Date.now() + 10000; Date.now() < until; await page.waitForTimeout(100)) {
          const after = await canvasPicture();
          if (after.width !== before.width || changedPixels(before, after) > 50) return;
        }
      }
    };

    // Options, down to Scale, Right: whole multiples at once; X saves them.
    for (const key of ['c', 'ArrowDown', 'ArrowDown', 'ArrowDown', 'ArrowRight']) await pressUntilSeen(key);
    const whole = await waitForCanvas('whole', true);
    check(`${screen}: Scale on the options screen turns the canvas to whole multiples`,
          whole.sizes.own.join() === whole.want.join() && whole.sizes.shown.join() === whole.want.join(),
          `canvas ${whole.sizes.own.join('x')} shown at ${whole.sizes.shown.join('x')}, the rule gives ${whole.want.join('x')}`);
    await press('x');
    await page.waitForTimeout(1000);

    // Escape ends the game and the page reloads: the next game starts in whole multiples.
    await page.keyboard.down('Escape');
    await page.waitForEvent('load', { timeout: 30000 });
    await page.keyboard.up('Escape');
    await start();
    const kept = await waitForCanvas('whole-kept', true);
    check(`${screen}: whole multiples are kept through a reload`,
          kept.sizes.own.join() === kept.want.join() && litShare(kept.picture) > 0.2,
          `canvas ${kept.sizes.own.join('x')}, the rule gives ${kept.want.join('x')}`);
    await context.close();
  }
} catch (error) {
  check('the page runs through', false, String(error && error.stack || error));
} finally {
  await browser.close();
  server.kill();
}

check('no error on the page\'s console', consoleErrors.length === 0, consoleErrors.join(' | '));
console.log(`${tally.passed} passed, ${tally.failed} failed`);
process.exit(tally.failed ? 1 : 0);
