// The browser build end to end: serves the site on 127.0.0.1, opens it in Debian's headless
// Chromium, starts the game with a click, sees the title drawn, starts stage 1 with Z and Space
// and sees the map scroll, ends the game with Escape back to the start screen, downloads the
// replay the game kept in the browser's storage (and checks it in the native simulator of
// $MARVOLT_NATIVE_BUILD when set), lists it on the game's replays screen, watches a replay file
// picked on the page and one named by the page address (?replay=) to their end (that one with its
// timeline, End jumping to its last pass), says why a bad
// file or address cannot play, and finds no other error on the page's console.
// Usage: [MARVOLT_NATIVE_BUILD=DIR] node site_test.mjs SITE_DIR [SHOT_DIR]
import { spawnSync } from 'node:child_process';
import { copyFileSync, cpSync, mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { chromium } from 'playwright-core';

import { pressKey } from './game_page.mjs';
import { check, serveFolder, tally } from './harness.mjs';
import { changedPixels, decodePng, litShare, timelineFill } from './pictures.mjs';

const siteDir = process.argv[2];
const shotDir = process.argv[3] || join(siteDir, '..', 'web-test');
// A native build (marvolt-sim and media) to check the browser's replay in, when given.
const nativeBuild = process.env.MARVOLT_NATIVE_BUILD;
if (!siteDir) {
  console.error('usage: node site_test.mjs SITE_DIR [SHOT_DIR]');
  process.exit(2);
}
mkdirSync(shotDir, { recursive: true });

// A copy of the site of this test's own, with a clear of stage 1 it serves for ?replay=: the
// other browser tests, which may run meanwhile, see the site as it was built.
const served = mkdtempSync(join(tmpdir(), 'marvolt-site-test-'));
cpSync(siteDir, served, { recursive: true });
const goldenReplay = new URL('../replays/stage1.replay', import.meta.url).pathname;
mkdirSync(join(served, 'test-replays'), { recursive: true });
copyFileSync(goldenReplay, join(served, 'test-replays', 'stage1.replay'));

// The site on a free port of 127.0.0.1.
const { child: server, url } = await serveFolder(served);
const browser = await chromium.launch({
  executablePath: '/usr/bin/chromium',
  args: ['--no-sandbox', '--enable-unsafe-swiftshader'],
});
const consoleErrors = [];
const consoleLines = [];
let expectNotFound = false;  // the bad address's 404, which the browser reports itself
try {
  const page = await browser.newPage({ viewport: { width: 900, height: 760 } });
  page.on('console', (message) => {
    consoleLines.push(message.text());
    if (message.type() === 'error' && !(expectNotFound && /404/.test(message.text()))) consoleErrors.push(message.text());
  });
  page.on('pageerror', (error) => consoleErrors.push(String(error)));

  const canvasPicture = async (name) => {
    const png = await page.locator('#canvas').screenshot();
    writeFileSync(join(shotDir, name + '.png'), png);
    return decodePng(png);
  };
  // The picture once it has held still for a moment would hide a frozen game: these wait for
  // what they look for and keep the last picture.
  const waitForPicture = async (name, test, seconds = 20) => {
    const until = Date.now() + seconds * 1000;
    let picture = await canvasPicture(name);
    while (!test(picture) && Date.now() < until) {
      await page.waitForTimeout(250);
      picture = await canvasPicture(name);
    }
    return picture;
  };
  const press = (key) => pressKey(page, key);

  await page.goto(url);
  await page.waitForFunction(() => document.getElementById('start-title').textContent.startsWith('Click'), null,
                             { timeout: 60000 });
  check('the start screen asks for a click', true);
  await page.screenshot({ path: join(shotDir, 'page.png') });

  await page.click('#start');
  // The game starts once the page holds the tab lock and has read the storage afresh.
  check('the start screen gives way to the game',
        await page.locator('#start').waitFor({ state: 'hidden', timeout: 10000 }).then(() => true, () => false));
  const title = await waitForPicture('title', (picture) => litShare(picture) > 0.2);
  check('the title is drawn on the canvas', litShare(title) > 0.2, `${(litShare(title) * 100).toFixed(1)}% lit`);
  check('the canvas shows the whole picture', title.width >= 640 && title.height >= 480,
        `${title.width}x${title.height}`);

  await press('z');
  const select = await waitForPicture('stage-select', (picture) => changedPixels(picture, title) > 10000);
  check('Z leaves the title for the stage select', changedPixels(select, title) > 10000);

  await press(' ');
  const playing = await waitForPicture('stage', (picture) => changedPixels(picture, select) > 10000);
  check('Space starts stage 1', changedPixels(playing, select) > 10000);
  await page.waitForTimeout(1000);
  const later = await canvasPicture('stage-later');
  check('the stage runs: the map scrolls', changedPixels(later, playing) > 1000,
        `${changedPixels(later, playing)} pixels changed in a second`);

  // Escape ends the game; the page saves the storage and comes back to its start screen.
  await page.keyboard.down('Escape');
  await page.waitForEvent('load', { timeout: 30000 });
  await page.keyboard.up('Escape');
  await page.waitForFunction(() => document.getElementById('start-title').textContent.startsWith('Click'), null,
                             { timeout: 60000 });
  check('Escape brings the start screen back', true);

  // The game ended mid-stage is kept as a replay in the browser's storage: it outlives the
  // reload and downloads from the page.
  const link = page.locator('#replays a').first();
  await link.waitFor({ timeout: 10000 });
  const name = await link.textContent();
  check('the replay is listed after the reload', /^\d{8}-\d{6}-stage1-\d+\.replay$/.test(name), name);
  const [download] = await Promise.all([page.waitForEvent('download'), link.click()]);
  const replay = readFileSync(await download.path(), 'utf8');
  check('the replay downloads', download.suggestedFilename() === name && replay.startsWith('marvolt-replay'),
        replay.split('\n')[0]);
  // A replay made in the browser plays the same game on the desktop.
  if (nativeBuild) {
    const file = join(shotDir, name);
    writeFileSync(file, replay);
    const sim = spawnSync(join(nativeBuild, 'marvolt-sim'), ['--dir', nativeBuild, '--replay', file],
                          { encoding: 'utf8', timeout: 60000 });
    check('the browser\'s replay checks clean in the native simulator',
          sim.status === 0 && /replay matches: stage 1/.test(sim.stderr), `exit ${sim.status}: ${sim.stderr.trim()}`);
  }

  // The game's replays screen lists the one kept in the browser's storage.
  await page.click('#start');
  const title2 = await waitForPicture('title-again', (picture) => litShare(picture) > 0.2);
  await press('r');
  const list = await waitForPicture('replays-screen', (picture) => changedPixels(picture, title2) > 10000);
  check('R opens the replays screen', changedPixels(list, title2) > 10000);
  await press('x');
  const back = await waitForPicture('title-from-replays', (picture) => changedPixels(picture, title2) < 2000);
  check('X goes back to the title', changedPixels(back, title2) < 2000);

  // A replay file picked on the page plays to its end (at 8x: Up three times).
  const message = () => page.locator('#replay-message').textContent();
  const waitForMessage = async (pattern, seconds) => {
    await page.waitForFunction((source) => new RegExp(source).test(document.getElementById('replay-message').textContent),
                               pattern.source, { timeout: seconds * 1000 });
    return message();
  };
  await page.setInputFiles('#replay-file', goldenReplay);
  const watching = await waitForPicture('watching-file', (picture) => changedPixels(picture, title2) > 10000);
  check('the picked file plays', changedPixels(watching, title2) > 10000);
  for (let n = 0; n < 3; ++n) await press('ArrowUp');  // 8x
  const ended = await waitForMessage(/played to its end|went another way/, 90).catch((error) => String(error));
  check('the picked file plays to its result screen and its end', /played to its end: stage 1/.test(ended), ended);

  // A file that is no replay: said on the page; the game goes on.
  await page.setInputFiles('#replay-file', { name: 'notes.replay', mimeType: 'text/plain', buffer: Buffer.from('my notes\n') });
  const refused = await waitForMessage(/not a replay/, 20).catch((error) => String(error));
  check('a bad file is refused on the page', /notes|not a replay Marvolt can play: not a Marvolt replay/.test(refused), refused);

  // ?replay=ADDRESS on this site: watched from the first click, to its end.
  await page.keyboard.down('Escape');
  await page.waitForEvent('load', { timeout: 30000 });
  await page.keyboard.up('Escape');
  await page.goto(url + '?replay=test-replays/stage1.replay');
  await page.waitForFunction(() => /watch the replay/.test(document.getElementById('start-title').textContent), null,
                             { timeout: 60000 });
  check('the start screen offers the address\'s replay', true);
  await page.click('#start');
  // The timeline under the field: its bar fills with the place watched; End goes to the last pass
  // before the result, so a replay of 27 seconds ends in a few.
  // The game starts once the page holds the tab lock and has read the storage: End waits for the
  // replay itself, its bar begun.
  const early = await waitForPicture('replay-early', (picture) => timelineFill(picture) > 0);
  await press('End');
  const late = await waitForPicture('replay-end', (picture) => timelineFill(picture) > timelineFill(early) + 1000, 10)
    .catch(() => early);
  check('the timeline shows the place watched, and End moves it to the end', timelineFill(late) > timelineFill(early) + 1000,
        `${timelineFill(early)} then ${timelineFill(late)} bar pixels`);
  const addressed = await waitForMessage(/played to its end|went another way/, 20).catch((error) => String(error));
  check('?replay= plays the replay to its end', /played to its end: stage 1/.test(addressed), addressed);

  // Bad addresses: said on the page, and the game still starts.
  expectNotFound = true;
  await page.goto(url + '?replay=test-replays/missing.replay');
  const missing = await waitForMessage(/could not be fetched/, 30).catch((error) => String(error));
  check('a missing replay address is said on the page', /404/.test(missing), missing);
  await page.goto(url + '?replay=' + encodeURIComponent('http://example.com/stage1.replay'));
  const elsewhere = await waitForMessage(/only from this site/, 30).catch((error) => String(error));
  check('a replay of another site is refused', /example\.com/.test(elsewhere), elsewhere);
  expectNotFound = false;
} catch (error) {
  check('the page runs through', false, String(error && error.stack || error));
} finally {
  await browser.close();
  server.kill();
  rmSync(served, { recursive: true, force: true });
}

check('no error on the page\'s console', consoleErrors.length === 0, consoleErrors.join(' | '));
writeFileSync(join(shotDir, 'console.txt'), consoleLines.join('\n') + '\n');
console.log(`${tally.passed} passed, ${tally.failed} failed`);
process.exit(tally.failed ? 1 : 0);
