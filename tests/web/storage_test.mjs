// The browser's storage of the player's files, in headless Chromium: two tabs of one browser take
// the game over from each other and neither loses the other's replays; the replays folder keeps
// the 50 newest and the best of each stage; the files an earlier build kept in Emscripten's own
// database come along; a storage that refuses to save (its quota full) or is cleared while the
// game runs is said on the page and on the game's screen, and the game goes on.
// Usage: node storage_test.mjs SITE_DIR [SHOT_DIR]
import { mkdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { chromium } from 'playwright-core';

import { pressKey } from './game_page.mjs';
import { check, serveFolder, tally } from './harness.mjs';
import { changedPixels, decodePng, litShare } from './pictures.mjs';

const siteDir = process.argv[2];
const shotDir = process.argv[3] || join(siteDir, '..', 'storage-test');
if (!siteDir) {
  console.error('usage: node storage_test.mjs SITE_DIR [SHOT_DIR]');
  process.exit(2);
}
mkdirSync(shotDir, { recursive: true });

// What a test does with one page of the game.
function tab(page, name) {
  const picture = async (shot) => {
    const png = await page.locator('#canvas').screenshot();
    writeFileSync(join(shotDir, `${name}-${shot}.png`), png);
    return decodePng(png);
  };
  return {
    page,
    picture,
    // Waits for a picture that passes `test` (a frozen game would fail it), and returns the last.
    async waitForPicture(shot, test, seconds = 20) {
      const until = Date.now() + seconds * 1000;
      let seen = await picture(shot);
      while (!test(seen) && Date.now() < until) {
        await page.waitForTimeout(250);
        seen = await picture(shot);
      }
      return seen;
    },
    press: (key) => pressKey(page, key),
    startTitle: () => page.locator('#start-title').textContent(),
    async waitForStartTitle(pattern, seconds = 60) {
      await page.waitForFunction((source) => new RegExp(source).test(document.getElementById('start-title').textContent),
                                 pattern.source, { timeout: seconds * 1000 });
      return page.locator('#start-title').textContent();
    },
    replays: () => page.locator('#replays a').allTextContents(),
    async title(shot) {
      return this.waitForPicture(shot, (seen) => litShare(seen) > 0.2);
    },
    // The page in front, with the keyboard's focus (as the tab a player clicks into).
    async click() {
      await page.bringToFront();
      await page.click('#start');
    },
    // Presses `key` until the picture differs from `before` (three times at most: once, on a
    // loaded machine, a press in the tab that had just taken over changed nothing).
    async pressUntilChanged(key, shot, before) {
      let seen = before;
      for (let attempt = 0; attempt < 3 && changedPixels(seen, before) <= 10000; ++attempt) {
        await this.press(key);
        seen = await this.waitForPicture(shot, (picture) => changedPixels(picture, before) > 10000, 8);
      }
      return seen;
    },
    // From the title: stage 1 for `seconds`.
    async playStage(shot, seconds) {
      await page.bringToFront();
      const title = await this.title(`${shot}-title`);
      const select = await this.pressUntilChanged('z', `${shot}-select`, title);
      const playing = await this.pressUntilChanged(' ', shot, select);
      await page.waitForTimeout(seconds * 1000);
      return changedPixels(playing, select) > 10000;
    },
    async escape() {
      await page.keyboard.down('Escape');
      await page.waitForEvent('load', { timeout: 30000 });
      await page.keyboard.up('Escape');
      await this.waitForStartTitle(/^Click|open in another tab/);
    },
  };
}

// The files in the site's storage: path -> {time, bytes}, read from the page's IndexedDB.
function storedFiles(page) {
  return page.evaluate(() => new Promise((done, failed) => {
    const open = indexedDB.open('marvolt-player-files');
    open.onerror = () => failed(open.error);
    open.onsuccess = () => {
      const all = open.result.transaction('files').objectStore('files').getAll();
      all.onsuccess = () => {
        done(all.result.map((entry) => ({ path: entry.path, time: entry.time, size: entry.bytes.length })));
        open.result.close();
      };
      all.onerror = () => failed(all.error);
    };
  }));
}

// Pixels that differ between two pictures in rows [from, to).
function changedRows(a, b, from, to) {
  const rows = (picture) => ({ ...picture, height: to - from,
                               pixels: picture.pixels.subarray(from * picture.width * picture.channels,
                                                               to * picture.width * picture.channels) });
  return changedPixels(rows(a), rows(b));
}

const REPLAY_NAME = /^\d{8}-\d{6}-stage1-\d+(-\d+)?\.replay$/;

const { child: server, url } = await serveFolder(siteDir);
const origin = new URL(url).origin;
const browser = await chromium.launch({
  executablePath: '/usr/bin/chromium',
  args: ['--no-sandbox', '--enable-unsafe-swiftshader'],
});
const consoleErrors = [];
let expectNotFound = false;  // the plain server's 404 for a page of the site that is not the game
const watchConsole = (page, name) => {
  page.on('pageerror', (error) => consoleErrors.push(`${name}: ${error}`));
  page.on('console', (message) => {
    if (message.type() === 'error' && !(expectNotFound && /404/.test(message.text()))) {
      consoleErrors.push(`${name}: ${message.text()}`);
    }
  });
};

try {
  // ---- Two tabs of one browser ----
  const context = await browser.newContext({ viewport: { width: 900, height: 760 } });
  const a = tab(await context.newPage(), 'a');
  const b = tab(await context.newPage(), 'b');
  watchConsole(a.page, 'tab A');
  watchConsole(b.page, 'tab B');
  await a.page.goto(url);
  await b.page.goto(url);
  await a.waitForStartTitle(/^Click/);
  await b.waitForStartTitle(/^Click/);

  // A plays; B, opened before and reloaded after, says the game is open in another tab.
  await a.click();
  check('tab A plays stage 1', await a.playStage('stage', 1));
  await b.click();
  const offered = await b.waitForStartTitle(/another tab/, 10).catch((error) => String(error));
  check('a tab opened before says the game is open in another tab', /open in another tab/.test(offered), offered);
  await b.page.reload();
  const offeredAtLoad = await b.waitForStartTitle(/another tab/, 60).catch((error) => String(error));
  check('a tab opened during the game says so at once', /open in another tab/.test(offeredAtLoad), offeredAtLoad);
  await b.page.screenshot({ path: join(shotDir, 'b-offer.png') });

  // B takes over: A ends its game (kept as a replay) and stops; B plays with A's replay in hand.
  const aEnded = a.page.waitForEvent('load', { timeout: 30000 }).then(() => true, () => false);
  await b.click();  // A is behind, hidden: its game waits for a frame that does not come
  check('taking over ends the game in the other tab', await aEnded);
  const bTitle = await b.title('title');
  check('the tab that took over plays', litShare(bTitle) > 0.2);
  const aSays = await a.waitForStartTitle(/another tab/, 30).catch((error) => String(error));
  check('the tab that let go says where the game went', /open in another tab/.test(aSays), aSays);
  const aReplays = await a.replays();
  check('the game ended by the take-over is kept', aReplays.length === 1 && REPLAY_NAME.test(aReplays[0]),
        aReplays.join(', '));

  // B records a game; then A takes the game back and saves its settings (options and back),
  // which used to copy A's older files over B's.
  check('tab B plays stage 1', await b.playStage('stage', 3));
  await b.escape();
  const bReplays = await b.replays();
  check('tab B lists both tabs\' replays', bReplays.length === 2 && bReplays.includes(aReplays[0]), bReplays.join(', '));
  await a.page.waitForFunction(() => document.querySelectorAll('#replays a').length === 2, null, { timeout: 10000 })
    .catch(() => {});
  check('the idle tab A lists B\'s new replay', (await a.replays()).length === 2, (await a.replays()).join(', '));
  await a.click();
  const aTitle = await a.title('title-again');
  await a.press('c');
  await a.waitForPicture('options', (seen) => changedPixels(seen, aTitle) > 10000);
  await a.press('x');
  await a.waitForPicture('back', (seen) => changedPixels(seen, aTitle) < 2000);
  await a.escape();
  const fresh = tab(await context.newPage(), 'fresh');
  watchConsole(fresh.page, 'a fresh tab');
  await fresh.page.goto(url);
  await fresh.waitForStartTitle(/^Click/);
  const kept = await fresh.replays();
  check('a fresh tab lists the replays of both tabs', kept.length === 2 && bReplays.every((name) => kept.includes(name)),
        kept.join(', '));
  const files = await storedFiles(fresh.page);
  check('the storage holds the settings and both replays', files.some((file) => file.path.endsWith('/settings.ini')) &&
        files.filter((file) => REPLAY_NAME.test(file.path.split('/').pop())).length === 2,
        files.map((file) => file.path).join(', '));

  // ---- The 50 newest replays and the best of each stage, as on the desktop ----
  const folder = files.find((file) => REPLAY_NAME.test(file.path.split('/').pop())).path.replace(/\/[^/]*$/, '');
  await fresh.page.evaluate((folder) => new Promise((done, failed) => {
    const open = indexedDB.open('marvolt-player-files');
    open.onsuccess = () => {
      const transaction = open.result.transaction('files', 'readwrite');
      const files = transaction.objectStore('files');
      const bytes = new TextEncoder().encode('marvolt-replay 1\n');
      // 60 older games: one of stage 2 with the best score of all, the rest of stage 3.
      for (let n = 0; n < 60; ++n) {
        const name = `20200101-0000${String(n).padStart(2, '0')}-stage${n === 0 ? 2 : 3}-${n === 0 ? 99999 : n}.replay`;
        files.put({ path: `${folder}/${name}`, time: Date.now(), bytes });
      }
      transaction.oncomplete = () => { open.result.close(); done(); };
      transaction.onerror = () => failed(transaction.error);
    };
  }), folder);
  await fresh.page.reload();
  await fresh.waitForStartTitle(/^Click/);
  check('the seeded replays are read in', (await fresh.replays()).length === 62, `${(await fresh.replays()).length}`);
  await fresh.click();
  await fresh.playStage('stage', 1);
  await fresh.escape();
  const pruned = await fresh.replays();
  const stage3 = pruned.filter((name) => /-stage3-/.test(name)).map((name) => Number(/-stage3-(\d+)/.exec(name)[1]));
  check('a game\'s end keeps the 50 newest and the best of each stage',
        pruned.length === 51 && pruned.includes('20200101-000000-stage2-99999.replay') &&
        stage3.length === 47 && Math.min(...stage3) === 13 &&
        pruned.filter((name) => REPLAY_NAME.test(name)).length === 3,
        `${pruned.length} kept: ${pruned.slice(0, 4).join(', ')} ... ${pruned.slice(-3).join(', ')}`);
  await context.close();

  // ---- The files an earlier build kept in Emscripten's own database come along ----
  const earlier = await browser.newContext({ viewport: { width: 900, height: 760 } });
  const old = tab(await earlier.newPage(), 'old');
  watchConsole(old.page, 'an earlier build\'s player');
  expectNotFound = true;
  await old.page.goto(url + 'icon-of-no-page.html').catch(() => {});  // a page of the site, not the game
  const oldReplay = '20251101-120000-stage2-700.replay';
  await old.page.evaluate((name) => new Promise((done, failed) => {
    const open = indexedDB.open('/home/web_user', 21);
    open.onupgradeneeded = () => open.result.createObjectStore('FILE_DATA');
    open.onsuccess = () => {
      const transaction = open.result.transaction('FILE_DATA', 'readwrite');
      const files = transaction.objectStore('FILE_DATA');
      files.put({ timestamp: new Date(), mode: 16877 }, '/home/web_user/.local/state/marvolt/replays');
      files.put({ timestamp: new Date(), mode: 33188, contents: new TextEncoder().encode('marvolt-replay 1\n') },
                `/home/web_user/.local/state/marvolt/replays/${name}`);
      transaction.oncomplete = () => { open.result.close(); done(); };
      transaction.onerror = () => failed(transaction.error);
    };
  }), oldReplay);
  await old.page.goto(url);
  await old.waitForStartTitle(/^Click/);
  const carried = await old.replays();
  check('an earlier build\'s replays are read into Marvolt\'s own storage', carried.includes(oldReplay), carried.join(', '));
  await earlier.close();
  expectNotFound = false;

  // ---- A storage that fails: its quota full, then cleared while the game runs ----
  const lone = await browser.newContext({ viewport: { width: 900, height: 760 } });
  const c = tab(await lone.newPage(), 'c');
  watchConsole(c.page, 'tab C');
  const cdp = await lone.newCDPSession(c.page);
  await c.page.goto(url);
  await c.waitForStartTitle(/^Click/);
  await c.click();
  const cTitle = await c.title('title');
  const storageLine = () => c.page.locator('#storage-message');
  check('a working storage says nothing', await storageLine().isHidden());

  await cdp.send('Storage.overrideQuotaForOrigin', { origin, quotaSize: 1 });
  await c.press('c');  // the options screen and back save settings.ini
  await c.waitForPicture('options', (seen) => changedPixels(seen, cTitle) > 10000);
  await c.press('x');
  await c.page.waitForFunction(() => !document.getElementById('storage-message').hidden, null, { timeout: 10000 })
    .catch(() => {});
  const quotaLine = await storageLine().textContent();
  check('a save refused by a full quota is said on the page', /^Not saved in this browser: saving failed/.test(quotaLine) &&
        await c.page.locator('#storage-note').isHidden(), quotaLine);
  await c.page.screenshot({ path: join(shotDir, 'c-page-quota-full.png'), fullPage: true });
  const said = await c.waitForPicture('quota-full', (seen) => changedRows(seen, cTitle, 0, 18) > 100);
  check('and on the game\'s screen, in one line at its top', changedRows(said, cTitle, 0, 18) > 100 &&
        changedRows(said, cTitle, 24, said.height) < 2000,
        `${changedRows(said, cTitle, 0, 18)} pixels changed in its top line, ` +
        `${changedRows(said, cTitle, 24, said.height)} below`);

  // The quota lifted, the next save works: the line goes, on the same page that said it.
  await cdp.send('Storage.overrideQuotaForOrigin', { origin });
  await c.press('c');
  await c.waitForPicture('options-fine', (seen) => changedPixels(seen, cTitle) > 10000);
  await c.press('x');
  await c.page.waitForFunction(() => document.getElementById('storage-message').hidden, null, { timeout: 10000 })
    .catch(() => {});
  const cleared = await storageLine().isHidden();
  check('a save that works again clears the line', /saving failed/.test(quotaLine) && cleared,
        cleared ? 'hidden again' : await storageLine().textContent());
  check('the game goes on after a refused save', await c.playStage('stage', 1));

  await c.escape();
  await c.click();
  const cTitle2 = await c.title('title-again');
  await cdp.send('Storage.clearDataForOrigin', { origin, storageTypes: 'indexeddb' });
  await c.press('c');
  await c.waitForPicture('options-wiped', (seen) => changedPixels(seen, cTitle2) > 10000);
  await c.press('x');
  await c.page.waitForFunction(() => !document.getElementById('storage-message').hidden, null, { timeout: 10000 })
    .catch(() => {});
  const wipedLine = await storageLine().textContent();
  check('a storage cleared during the game is said on the page', /closed or cleared/.test(wipedLine), wipedLine);
  check('the game goes on after the storage was cleared', await c.playStage('stage-wiped', 1));
  await lone.close();
} catch (error) {
  check('the storage checks run through', false, String(error && error.stack || error));
} finally {
  await browser.close();
  server.kill();
}

check('no error on the pages\' consoles', consoleErrors.length === 0, consoleErrors.join(' | '));
console.log(`${tally.passed} passed, ${tally.failed} failed`);
process.exit(tally.failed ? 1 : 0);
