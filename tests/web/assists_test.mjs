// The assists in the browser, in headless Chromium: the options' Assists page reached with the
// keys, the game speed set to 50 % with the hit box and the shot edges on, kept in the page's
// storage as settings.ini; a game then paced at two animation frames a pass or more where it takes
// one at full speed, with its hit box drawn, beside a fresh page's game at full speed without them.
// Usage: node assists_test.mjs SITE_DIR [SHOT_DIR]
import { mkdirSync } from 'node:fs';
import { join } from 'node:path';
import { chromium } from 'playwright-core';

import { openGame, storedSettings } from './game_page.mjs';
import { check, serveFolder, tally } from './harness.mjs';
import { changedPixels } from './pictures.mjs';

const siteDir = process.argv[2];
const shotDir = process.argv[3] || join(siteDir, '..', 'assists-test');
if (!siteDir) {
  console.error('usage: node assists_test.mjs SITE_DIR [SHOT_DIR]');
  process.exit(2);
}
mkdirSync(shotDir, { recursive: true });

// Runs in the page before its own scripts: counts the animation frames the game waits for (the
// page asks for none of its own), and those in which it drew into the canvas (SDL draws the
// picture with drawArrays when it shows a frame). In play the game shows one frame a pass, so
// frames per frame drawn is the frames each pass waited for: one at full speed, on any machine.
function countFrames() {
  const counts = { frames: 0, drawn: 0 };
  window.marvoltFrames = counts;
  let lastDrawn = -1;
  const request = window.requestAnimationFrame.bind(window);
  window.requestAnimationFrame = (callback) => request((time) => { counts.frames += 1; callback(time); });
  const getContext = HTMLCanvasElement.prototype.getContext;
  HTMLCanvasElement.prototype.getContext = function (type, attributes) {
    const gl = getContext.call(this, type, attributes);
    if (!gl || !/webgl/.test(type) || gl.marvoltCounted) return gl;
    gl.marvoltCounted = true;
    const drawArrays = gl.drawArrays.bind(gl);
    gl.drawArrays = (...args) => {
      drawArrays(...args);
      if (lastDrawn !== counts.frames) counts.drawn += 1;
      lastDrawn = counts.frames;
    };
    return gl;
  };
}

// Yellow pixels around the ship where a game leaves it without keys (x 0, y 200 of the game's
// 640 x 480: its hit box is x 8 to 40, y 206 to 226), the hit box's edge being 255, 255, 0; with
// room for the picture's scaling, which blends an edge into its neighbours.
function yellowByTheShip(picture) {
  const scale = picture.width / 640;
  let count = 0;
  for (let y = Math.floor(196 * scale); y < Math.ceil(236 * scale); ++y) {
    for (let x = 0; x < Math.ceil(56 * scale); ++x) {
      const at = (y * picture.width + x) * picture.channels;
      const [r, g, b] = [picture.pixels[at], picture.pixels[at + 1], picture.pixels[at + 2]];
      if (r > 180 && g > 180 && b < 90) count += 1;
    }
  }
  return count;
}

const { child: server, url } = await serveFolder(siteDir);
const browser = await chromium.launch({
  executablePath: '/usr/bin/chromium',
  args: ['--no-sandbox', '--enable-unsafe-swiftshader'],
});
const consoleErrors = [];

async function open(name) {
  const context = await browser.newContext({ viewport: { width: 900, height: 760 } });
  const { page, picture, waitForPicture, press, title } =
    await openGame(context, { url, name, shotDir, errors: consoleErrors, initScript: countFrames });
  // Z to the stage select, Space into stage 1, then the game's draws and the browser's frames
  // counted over three seconds of play, and a picture of it.
  const play = async () => {
    await press('z');
    await waitForPicture('select', (seen) => changedPixels(seen, title) > 10000);
    await press(' ');
    await page.waitForTimeout(1000);
    const before = await page.evaluate(() => ({ ...window.marvoltFrames, at: performance.now() }));
    await page.waitForTimeout(3000);
    const after = await page.evaluate(() => ({ ...window.marvoltFrames, at: performance.now() }));
    const seconds = (after.at - before.at) / 1000;
    return { drawn: (after.drawn - before.drawn) / seconds, frames: (after.frames - before.frames) / seconds,
             picture: await picture('play') };
  };
  return { context, page, picture, waitForPicture, press, title, play };
}

try {
  // Full speed, no assists: a draw in (nearly) every animation frame of play.
  const plain = await open('plain');
  const full = await plain.play();
  const waited = (run) => `${(run.frames / run.drawn).toFixed(2)} frames a pass: ${run.drawn.toFixed(1)} of ` +
                          `${run.frames.toFixed(1)} frames a second drawn`;
  check('at full speed a pass of play waits for one animation frame', full.frames <= 1.2 * full.drawn, waited(full));
  await plain.context.close();

  // Options (C), down to the Assists row (the fifth), Z opens its page.
  const slowed = await open('assisted');
  await slowed.press('c');
  const options = await slowed.waitForPicture('options', (seen) => changedPixels(seen, slowed.title) > 10000);
  for (let n = 0; n < 4; ++n) await slowed.press('ArrowDown');
  await slowed.press('z');
  const page = await slowed.waitForPicture('assists-page', (seen) => changedPixels(seen, options) > 10000);
  check('the Assists page opens from the options', changedPixels(page, options) > 10000);
  for (let n = 0; n < 5; ++n) await slowed.press('ArrowLeft');  // 100 % down to 50 %
  await slowed.press('ArrowDown');
  await slowed.press('ArrowRight');  // hit box on
  await slowed.press('ArrowDown');
  await slowed.press('ArrowRight');  // shot edges on
  await slowed.picture('assists-set');
  await slowed.press('x');  // back to the options
  await slowed.press(' ');  // and to the title
  await slowed.waitForPicture('title-again', (seen) => changedPixels(seen, slowed.title) < 2000);
  const settings = await storedSettings(slowed.page);
  check('settings.ini in the page\'s storage keeps the assists',
        /\ngame_speed=50\nhit_box=1\nshot_edges=1\n/.test(settings), settings);
  const half = await slowed.play();
  // Every second frame on a 60 Hz screen; more on a browser whose frames came slowly at start-up
  // (the game then plays at that rate, and half of it is fewer passes still).
  check('at 50 % a pass of play waits for two animation frames or more', half.frames >= 1.8 * half.drawn,
        waited(half));
  check('never faster than 30 passes a second, and still playing', half.drawn <= 31 && half.drawn >= 3,
        `${half.drawn.toFixed(1)} a second`);
  check('the hit box is drawn over the ship', yellowByTheShip(half.picture) >= yellowByTheShip(full.picture) + 60,
        `${yellowByTheShip(half.picture)} yellow pixels by the ship, ${yellowByTheShip(full.picture)} without`);
  await slowed.context.close();
} catch (error) {
  check('the assists checks run through', false, String(error && error.stack || error));
} finally {
  await browser.close();
  server.kill();
}

check('no error on the pages\' consoles', consoleErrors.length === 0, consoleErrors.join(' | '));
console.log(`${tally.passed} passed, ${tally.failed} failed`);
process.exit(tally.failed ? 1 : 0);
