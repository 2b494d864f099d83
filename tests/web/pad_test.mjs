// Game pads in the browser build: the page is given two standard gamepads of its own (headless
// Chromium has none), and the game is driven by them alone: the second pad's A leaves the
// title for the stage select, the first pad's stick moves the choice, its Start starts stage 1.
// Usage: node pad_test.mjs SITE_DIR [SHOT_DIR]
import { mkdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { chromium } from 'playwright-core';

import { check, serveFolder, tally } from './harness.mjs';
import { changedPixels, decodePng, litShare } from './pictures.mjs';

const siteDir = process.argv[2];
const shotDir = process.argv[3] || join(siteDir, '..', 'pad-test');
if (!siteDir) {
  console.error('usage: node pad_test.mjs SITE_DIR [SHOT_DIR]');
  process.exit(2);
}
mkdirSync(shotDir, { recursive: true });

const { child: server, url } = await serveFolder(siteDir);
const browser = await chromium.launch({
  executablePath: '/usr/bin/chromium',
  args: ['--no-sandbox', '--enable-unsafe-swiftshader'],
});
const consoleErrors = [];
try {
  const page = await browser.newPage({ viewport: { width: 900, height: 760 } });
  page.on('console', (message) => { if (message.type() === 'error') consoleErrors.push(message.text()); });
  page.on('pageerror', (error) => consoleErrors.push(String(error)));
  // Two pads plugged in before the page loads, in the browser's standard layout (A is button 0,
  // Start button 9, the left stick axes 0 and 1). A change is seen by its new timestamp.
  await page.addInitScript(() => {
    const pad = (index) => ({
      id: `Test Pad ${index + 1}`, index, connected: true, mapping: 'standard', timestamp: 1,
      axes: [0, 0, 0, 0], buttons: Array.from({ length: 17 }, () => ({ pressed: false, touched: false, value: 0 })),
    });
    window.testPads = [pad(0), pad(1)];
    navigator.getGamepads = () => window.testPads;
    window.setTestPad = (index, button, axis, value) => {
      const p = window.testPads[index];
      if (button !== null) p.buttons[button] = { pressed: value !== 0, touched: value !== 0, value };
      if (axis !== null) p.axes[axis] = value;
      p.timestamp += 1;
    };
  });

  const canvasPicture = async (name) => {
    const png = await page.locator('#canvas').screenshot();
    writeFileSync(join(shotDir, name + '.png'), png);
    return decodePng(png);
  };
  const waitForPicture = async (name, test, seconds = 20) => {
    const until = Date.now() + seconds * 1000;
    let picture = await canvasPicture(name);
    while (!test(picture) && Date.now() < until) {
      await page.waitForTimeout(250);
      picture = await canvasPicture(name);
    }
    return picture;
  };
  // Held over several passes, as a player's press is.
  const press = async (pad, button) => {
    await page.evaluate(([p, b]) => window.setTestPad(p, b, null, 1), [pad, button]);
    await page.waitForTimeout(300);
    await page.evaluate(([p, b]) => window.setTestPad(p, b, null, 0), [pad, button]);
  };
  const push = async (pad, axis, value) => {
    await page.evaluate(([p, a, v]) => window.setTestPad(p, null, a, v), [pad, axis, value]);
    await page.waitForTimeout(300);
    await page.evaluate(([p, a]) => window.setTestPad(p, null, a, 0), [pad, axis]);
  };

  await page.goto(url);
  await page.waitForFunction(() => document.getElementById('start-title').textContent.startsWith('Click'), null,
                             { timeout: 60000 });
  await page.click('#start');
  await page.locator('#start').waitFor({ state: 'hidden', timeout: 10000 });
  const title = await waitForPicture('title', (picture) => litShare(picture) > 0.2);
  check('the title is drawn', litShare(title) > 0.2);

  await page.waitForTimeout(500);
  const still = await canvasPicture('title-still');
  await press(1, 0);
  const select = await waitForPicture('stage-select', (picture) => changedPixels(picture, still) > 10000);
  check('the second pad\'s A leaves the title for the stage select', changedPixels(select, still) > 10000);

  // A stick pushed less than the dead zone moves nothing; pushed fully it moves the choice. Down
  // and up, not left and right: a held side toggles the column every 5 passes, so how many
  // passes a push spans would decide the column, while a held down moves the row once.
  await push(0, 1, 0.2);
  await page.waitForTimeout(300);
  const resting = await canvasPicture('stage-select-resting');
  check('a stick inside the dead zone moves nothing', changedPixels(resting, select) < 2000,
        `${changedPixels(resting, select)} pixels changed`);
  await push(0, 1, 1);
  const moved = await waitForPicture('stage-select-moved', (picture) => changedPixels(picture, select) > 200);
  check('the first pad\'s stick moves the choice', changedPixels(moved, select) > 200,
        `${changedPixels(moved, select)} pixels changed`);
  await push(0, 1, -1);
  const back = await waitForPicture('stage-select-back', (picture) => changedPixels(picture, select) < 200);

  await press(0, 9);
  const playing = await waitForPicture('stage', (picture) => changedPixels(picture, back) > 10000);
  check('the first pad\'s Start starts stage 1', changedPixels(playing, back) > 10000);
} catch (error) {
  check('the page runs through', false, String(error && error.stack || error));
} finally {
  await browser.close();
  server.kill();
}
check('no error on the page\'s console', consoleErrors.length === 0, consoleErrors.join(' | '));
console.log(`${tally.passed} passed, ${tally.failed} failed`);
process.exit(tally.failed === 0 ? 0 : 1);
