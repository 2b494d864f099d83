// The player's keys in the browser, in headless Chromium: shot bound to J on the Controls page
// by pressing keys, kept in the page's storage as settings.ini, plays the title (Z no longer
// does), and a fresh page reads the binding back from the storage.
// Usage: node keys_test.mjs SITE_DIR [SHOT_DIR]
import { mkdirSync } from 'node:fs';
import { join } from 'node:path';
import { chromium } from 'playwright-core';

import { openGame, storedSettings } from './game_page.mjs';
import { check, serveFolder, tally } from './harness.mjs';
import { changedPixels } from './pictures.mjs';

const siteDir = process.argv[2];
const shotDir = process.argv[3] || join(siteDir, '..', 'keys-test');
if (!siteDir) {
  console.error('usage: node keys_test.mjs SITE_DIR [SHOT_DIR]');
  process.exit(2);
}
mkdirSync(shotDir, { recursive: true });

const { child: server, url } = await serveFolder(siteDir);
const browser = await chromium.launch({
  executablePath: '/usr/bin/chromium',
  args: ['--no-sandbox', '--enable-unsafe-swiftshader'],
});
const consoleErrors = [];

function open(context, name) {
  return openGame(context, { url, name, shotDir, errors: consoleErrors });
}

try {
  const context = await browser.newContext({ viewport: { width: 900, height: 760 } });
  const first = await open(context, 'first');
  // Options (C), up to the Controls row, Z opens the page; down to Shot, Z waits, J is bound.
  await first.press('c');
  const options = await first.waitForPicture('options', (seen) => changedPixels(seen, first.title) > 10000);
  await first.press('ArrowUp');
  await first.press('z');
  const controls = await first.waitForPicture('controls', (seen) => changedPixels(seen, options) > 10000);
  for (let n = 0; n < 4; ++n) await first.press('ArrowDown');
  await first.press('z');
  const waiting = await first.picture('controls-waiting');
  await first.press('j');
  const bound = await first.picture('controls-bound');
  check('the Controls page opens from the options', changedPixels(controls, options) > 10000);
  check('a key pressed on the Controls page is bound', changedPixels(waiting, bound) > 20);
  await first.press('x');  // back to the options
  await first.press(' ');  // and to the title
  // The title again: its start line now names J, the rest as before.
  const title = await first.waitForPicture('title-again', (seen) => changedPixels(seen, first.title) < 10000);
  const settings = await storedSettings(first.page);
  check('settings.ini in the page\'s storage keeps J for shot', /\nkey_shot=J\n/.test(settings), settings);
  await first.press('z');
  const afterZ = await first.picture('title-after-z');
  check('Z no longer starts a game', changedPixels(afterZ, title) < 2000);
  await first.press('j');
  const select = await first.waitForPicture('select', (seen) => changedPixels(seen, title) > 10000);
  check('J starts a game from the title', changedPixels(select, title) > 10000);
  await first.page.close();

  // A fresh page reads the same settings.
  const second = await open(context, 'second');
  await second.press('j');
  const secondSelect = await second.waitForPicture('select', (seen) => changedPixels(seen, second.title) > 10000);
  check('a fresh page reads J for shot from the storage', changedPixels(secondSelect, second.title) > 10000);
} catch (error) {
  check('the key checks run through', false, String(error && error.stack || error));
} finally {
  await browser.close();
  server.kill();
}

check('no error on the pages\' consoles', consoleErrors.length === 0, consoleErrors.join(' | '));
console.log(`${tally.passed} passed, ${tally.failed} failed`);
process.exit(tally.failed ? 1 : 0);
