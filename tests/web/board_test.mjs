// The scoreboard in the browser, end to end: starts a real marvolt-board on a free port of
// 127.0.0.1 (SQLite in a temporary folder, no rate limit, the browser build under /play/), sends
// it golden replays over HTTP, opens its page in Debian's headless Chromium, finds each entry with
// its name and score, follows "watch" and sees the browser build play the replay to its result
// screen. The game in the page the board served takes that board as its own (not written into the
// settings; a board the settings name wins), and the page's sending (fetch) brings back the
// board's answers, one request at a time, and says when none came. A new player sends a replay
// from the game's replays screen (S, the name typed when asked) and sees the board's answer on
// the canvas; the entry is on the board. A plain web host's /play/ is no board. Every wait is
// bounded; the board is stopped at the end. Pictures and the board's log go to SHOT_DIR.
// Usage: node board_test.mjs NATIVE_BUILD SITE_DIR [SHOT_DIR]
//   NATIVE_BUILD holds marvolt-board, marvolt-sim and media (the board checks with that simulator).
import { spawnSync } from 'node:child_process';
import { mkdirSync, mkdtempSync, readFileSync, rmSync, symlinkSync, writeFileSync } from 'node:fs';
import { createServer } from 'node:net';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { chromium } from 'playwright-core';

import { pressKey } from './game_page.mjs';
import { check, serveFolder, startServer, tally } from './harness.mjs';
import { changedPixels, countPixels, decodePng, litShare, timelineFill } from './pictures.mjs';

const [nativeBuild, siteDir] = process.argv.slice(2, 4).map((path) => path && resolve(path));
if (!nativeBuild || !siteDir) {
  console.error('usage: node board_test.mjs NATIVE_BUILD SITE_DIR [SHOT_DIR]');
  process.exit(2);
}
const shotDir = resolve(process.argv[4] || join(siteDir, '..', 'board-test'));
mkdirSync(shotDir, { recursive: true });
const testStart = Date.now();

// The games sent, each under its own name: stage 1 is the one watched (about 1,600 passes).
const replays = new URL('../replays/', import.meta.url).pathname;
const games = [
  { file: join(replays, 'stage1.replay'), name: 'Web Ace', stage: 1 },
  { file: join(replays, 'stage2.replay'), name: 'web_pilot.2', stage: 2 },
];

// What the native simulator says of a replay (the board's verdict must be the same).
function nativeVerdict(file) {
  const sim = spawnSync(join(nativeBuild, 'marvolt-sim'), ['--dir', nativeBuild, '--replay', file, '--verdict', 'json'],
                        { encoding: 'utf8', timeout: 60000 });
  try {
    return JSON.parse(sim.stdout.trim().split('\n').pop());
  } catch (error) {
    throw new Error(`marvolt-sim gave no verdict on ${file} (exit ${sim.status}): ${sim.stderr}`);
  }
}

// The clear screen's headline, "GAMECLEAR" in 100-pixel cyan letters: thousands of pixels of a
// colour the stage itself shows only in small shots.
const HEADLINE_PIXELS = 4000;
const headlinePixels = (picture) => countPixels(picture, (red, green, blue) => red < 40 && green > 220 && blue > 220);

// A port of 127.0.0.1 that nothing listens on (taken and let go again).
function closedPort() {
  return new Promise((done, fail) => {
    const probe = createServer();
    probe.on('error', fail);
    probe.listen(0, '127.0.0.1', () => {
      const { port } = probe.address();
      probe.close(() => done(port));
    });
  });
}


// SIGTERM, then SIGKILL when it has not ended within 10 s.
async function stop(child) {
  if (child.exitCode !== null || child.signalCode !== null) return;
  const ended = new Promise((done) => child.once('exit', done));
  child.kill('SIGTERM');
  const timer = setTimeout(() => child.kill('SIGKILL'), 10000);
  await ended;
  clearTimeout(timer);
}

const folder = mkdtempSync(join(tmpdir(), 'marvolt-board-web-'));
let board = null;
let plain = null;
let browser = null;
const consoleErrors = [];
const consoleLines = [];
// Errors the browser reports itself for answers a check asks for (a 404, a 422, a refused port).
let expectedErrors = null;
try {
  // marvolt-board takes a free port with --listen 127.0.0.1:0 and prints it.
  const running = await startServer(join(nativeBuild, 'marvolt-board'),
                                    ['--listen', '127.0.0.1:0', '--db', 'sqlite:' + join(folder, 'board.sqlite'),
                                     '--rate-limit', '0', '--site', siteDir, '--sim', join(nativeBuild, 'marvolt-sim')],
                                    (said) => (/listening on (http:\/\/127\.0\.0\.1:\d+\/)/.exec(said) || [])[1],
                                    'marvolt-board');
  board = running.child;
  const boardUrl = running.url;
  const origin = boardUrl.replace(/\/$/, '');

  // ---- Sending over HTTP, as marvolt --submit and curl do ----
  for (const game of games) {
    game.verdict = nativeVerdict(game.file);
    const response = await fetch(boardUrl + 'api/v1/scores?name=' + encodeURIComponent(game.name), {
      method: 'POST', body: readFileSync(game.file), headers: { 'Content-Type': 'text/plain' },
      signal: AbortSignal.timeout(60000),
    });
    game.entry = await response.json();
    check(`the board accepts stage ${game.stage}'s replay with the simulator's score`,
          response.status === 201 && game.entry.stage === game.stage && game.entry.score === game.verdict.score &&
          game.entry.outcome === game.verdict.outcome && game.entry.rank === 1,
          `${response.status} ${JSON.stringify(game.entry)}; marvolt-sim: score ${game.verdict.score}`);
  }
  const watched = games[0];

  browser = await chromium.launch({
    executablePath: '/usr/bin/chromium',
    args: ['--no-sandbox', '--enable-unsafe-swiftshader'],
  });
  // A page in a browser context of its own: storage of its own, as a new player's.
  const openPage = async () => {
    const context = await browser.newContext({ viewport: { width: 900, height: 760 } });
    const opened = await context.newPage();
    opened.on('console', (message) => {
      consoleLines.push(message.text());
      if (message.type() === 'error' && !(expectedErrors && expectedErrors.test(message.text()))) {
        consoleErrors.push(message.text());
      }
    });
    opened.on('pageerror', (error) => consoleErrors.push(String(error)));
    return opened;
  };
  let page = await openPage();
  const press = (key) => pressKey(page, key);  // the page open at the time
  // The canvas until `test` accepts it (at most `seconds`), kept as NAME.png; the last one taken.
  const waitForPicture = async (name, test, seconds = 30) => {
    const until = Date.now() + seconds * 1000;
    for (;;) {
      const png = await page.locator('#canvas').screenshot();
      const picture = decodePng(png);
      if (test(picture) || Date.now() >= until) {
        writeFileSync(join(shotDir, name + '.png'), png);
        return picture;
      }
      await page.waitForTimeout(250);
    }
  };
  const waitForMessage = async (pattern, seconds) => {
    await page.waitForFunction((source) => new RegExp(source).test(document.getElementById('replay-message').textContent),
                               pattern.source, { timeout: seconds * 1000 });
    return page.locator('#replay-message').textContent();
  };

  // ---- The board's page: each entry with its name and score, and "watch" ----
  await page.goto(boardUrl, { timeout: 30000 });
  await page.screenshot({ path: join(shotDir, 'board-page.png'), fullPage: true });
  for (const game of games) {
    const row = page.locator('tr', { hasText: game.name });
    const rows = await row.count();
    const text = rows === 1 ? (await row.textContent()).replace(/\s+/g, ' ').trim() : '';
    check(`the board's page lists ${game.name} with the score`, rows === 1 && text.includes(String(game.entry.score)),
          rows === 1 ? text : `${rows} rows name ${game.name}`);
  }
  await page.locator('tr', { hasText: watched.name }).getByRole('link', { name: 'watch' }).click({ timeout: 10000 });
  await page.waitForURL(/\/play\/\?replay=/, { timeout: 30000 });
  check('"watch" opens the browser build the board serves', true, page.url());

  // ---- The replay in the browser build, played to its result screen at 8x ----
  // The clear screen holds three seconds before the title comes back: the canvas is looked at
  // until the page says the replay ended, and the first picture with the screen's headline kept.
  // Not oftener than the hold needs: each picture read back holds up the page's own frames.
  await page.waitForFunction(() => /watch the replay/.test(document.getElementById('start-title').textContent), null,
                             { timeout: 60000 });
  await page.click('#start');
  // The game starts once the page holds the tab lock and has read the storage: the presses wait
  // for the replay itself, its timeline's bar begun (a press before it goes to no theatre).
  await waitForPicture('watching', (picture) => timelineFill(picture) > 0);
  for (let n = 0; n < 3; ++n) await press('ArrowUp');  // 8x
  let clearScreen = null;
  let ended = '';
  for (const until = Date.now() + 120000; Date.now() < until;) {
    const png = await page.locator('#canvas').screenshot();
    const picture = decodePng(png);
    if (!clearScreen && headlinePixels(picture) > HEADLINE_PIXELS) {
      clearScreen = picture;
      writeFileSync(join(shotDir, 'watched-result.png'), png);
    }
    ended = await page.locator('#replay-message').textContent();
    if (/played to its end|went another way/.test(ended)) break;
    await page.waitForTimeout(400);
  }
  check('the watched replay plays to its end with the board\'s score',
        ended.includes(`played to its end: stage ${watched.stage}, score ${watched.entry.score}.`), ended);
  check('the clear screen was on the canvas', clearScreen !== null,
        clearScreen ? `${headlinePixels(clearScreen)} pixels of its headline` : 'never seen');

  // The game in the page the board served sends to that board (its log line is on the console).
  const boardLine = consoleLines.find((line) => line.includes('the board this page came from')) || '';
  check('the game\'s board is the one that served the page', boardLine.includes(`board: ${origin},`), boardLine);

  // ---- The page's sending: the board's answers, one request at a time, no answer said ----
  const post = async (url, text) => page.evaluate(async ({ url, text }) => {
    const first = Module.marvoltStartPost(url, new TextEncoder().encode(text));
    const again = Module.marvoltStartPost(url, new TextEncoder().encode(text));
    const until = Date.now() + 60000;
    let answer = Module.marvoltPolledPost();
    while (!answer && Date.now() < until) {
      await new Promise((done) => setTimeout(done, 50));
      answer = Module.marvoltPolledPost();
    }
    return { first, again, answer };
  }, { url, text });
  expectedErrors = /status of 422|ERR_CONNECTION_REFUSED/;
  const second = games[1];
  const resent = await post(origin + '/api/v1/scores?name=Web%20Ace', readFileSync(second.file, 'utf8'));
  check('a send starts, and a second waits for the first', resent.first === 0 && resent.again === -1,
        `${resent.first}, then ${resent.again}`);
  const resentEntry = resent.answer ? JSON.parse(resent.answer.body) : {};
  check('the board\'s answer comes back: the game already there', resent.answer && resent.answer.status === 200 &&
        resentEntry.id === second.entry.id && resentEntry.rank === 1, JSON.stringify(resent.answer));
  const forged = readFileSync(watched.file, 'utf8').replace(/^end (\d+) (\d+)/m, (line, state, score) =>
    `end ${state} ${Number(score) + 1000}`);
  const refused = await post(origin + '/api/v1/scores?name=Forger', forged);
  check('a forged score is refused, with the board\'s reason', refused.answer && refused.answer.status === 422 &&
        /"error"/.test(refused.answer.body), JSON.stringify(refused.answer));
  const nowhere = await post(`http://127.0.0.1:${await closedPort()}/api/v1/scores?name=Web%20Ace`, 'marvolt-replay 1\n');
  check('no server there: status 0 and why', nowhere.answer && nowhere.answer.status === 0 &&
        /^no answer/.test(nowhere.answer.body), JSON.stringify(nowhere.answer));
  const stageOne = await (await fetch(boardUrl + 'api/v1/boards/1', { signal: AbortSignal.timeout(10000) })).json();
  check('the forged game is not on the board', stageOne.entries.length === 1 &&
        stageOne.entries[0].name === watched.name, JSON.stringify(stageOne.entries));

  // ---- The player's settings: the page's board is not written into them, and one they name wins ----
  const settingsFile = '/home/web_user/.config/marvolt/settings.ini';
  const readSettings = () => page.evaluate(async (file) => {
    await Module.marvoltStorageSaved();
    try {
      return FS.readFile(file, { encoding: 'utf8' });
    } catch (error) {
      return '';
    }
  }, settingsFile);
  // The options screen, left again at once: the settings are written.
  const titleAgain = await waitForPicture('title-after-watching', (picture) => litShare(picture) > 0.2);
  await press('c');
  await waitForPicture('options', (picture) => changedPixels(picture, titleAgain) > 10000);
  await press('x');
  let settings = '';
  for (let tries = 0; tries < 40 && !settings; ++tries) {
    await page.waitForTimeout(250);
    settings = await readSettings();
  }
  check('the settings are written without the page\'s board', /music_volume=/.test(settings) &&
        !/^board=/m.test(settings), JSON.stringify(settings));
  const elsewhere = `http://127.0.0.1:${await closedPort()}`;
  await page.evaluate(async ({ file, text }) => {
    FS.writeFile(file, text);
    Module.marvoltSaveStorage();
    await Module.marvoltStorageSaved();
  }, { file: settingsFile, text: settings + `board=${elsewhere}\n` });
  const linesBefore = consoleLines.length;
  await page.goto(boardUrl + 'play/', { timeout: 30000 });
  await page.waitForFunction(() => document.getElementById('start-title').textContent.startsWith('Click'), null,
                             { timeout: 60000 });
  await page.click('#start');
  await waitForPicture('title-own-board', (picture) => litShare(picture) > 0.2);
  const startedLines = consoleLines.slice(linesBefore);
  check('a board named in the settings wins over the page\'s',
        startedLines.length > 0 && !startedLines.some((line) => line.includes('the board this page came from')) &&
        /^board=/m.test(await readSettings()), startedLines.filter((line) => /board/.test(line)).join(' | '));

  // ---- The replays screen sends a replay to the board the page came from ----
  // A new player: no name, no settings; a clear of stage 3 in the browser's storage, where the
  // game keeps its own replays. The first S asks for the name, Enter sends.
  page = await openPage();
  const sent = { file: join(replays, 'stage3.replay'), name: 'Browser Ace', stage: 3 };
  sent.verdict = nativeVerdict(sent.file);
  await page.goto(boardUrl + 'play/', { timeout: 30000 });
  await page.waitForFunction(() => document.getElementById('start-title').textContent.startsWith('Click'), null,
                             { timeout: 60000 });
  await page.evaluate(({ folder, name, text }) => {
    FS.mkdirTree(folder);
    FS.writeFile(folder + '/' + name, text);
  }, { folder: '/home/web_user/.local/state/marvolt/replays', name: `20261217-101500-stage3-${sent.verdict.score}.replay`,
       text: readFileSync(sent.file, 'utf8') });
  // Each key waits for the screen it leads to: on a busy machine the game may be slow to get there.
  await page.click('#start');
  const title = await waitForPicture('title', (picture) => litShare(picture) > 0.2);
  await press('r');
  const list = await waitForPicture('replays-screen', (picture) => changedPixels(picture, title) > 10000);
  await press('s');
  const asking = await waitForPicture('name-asked', (picture) => changedPixels(picture, list) > 10000);
  check('S asks for the name first', changedPixels(asking, list) > 10000,
        `${changedPixels(asking, list)} pixels changed`);
  await page.keyboard.type(sent.name, { delay: 80 });
  await page.waitForTimeout(500);
  await page.locator('#canvas').screenshot({ path: join(shotDir, 'name-typed.png') });
  const answerAt = consoleLines.length;
  await press('Enter');
  let answerLine = '';
  for (const until = Date.now() + 60000; Date.now() < until && !answerLine;) {
    await page.waitForTimeout(250);
    answerLine = consoleLines.slice(answerAt).find((line) => line.includes('The board\'s answer:')) || '';
  }
  await page.waitForTimeout(500);
  await page.locator('#canvas').screenshot({ path: join(shotDir, 'sent-answer.png') });
  check('S on the replays screen sends the replay and shows the board\'s answer',
        answerLine.includes(`Accepted: stage ${sent.stage}, clear, score ${sent.verdict.score}, rank 1`), answerLine);
  const stageThree = await (await fetch(boardUrl + 'api/v1/boards/3', { signal: AbortSignal.timeout(10000) })).json();
  check('the sent game is on the board under the typed name', stageThree.entries.length === 1 &&
        stageThree.entries[0].name === sent.name && stageThree.entries[0].score === sent.verdict.score,
        JSON.stringify(stageThree.entries));
  check('typing a space does not scroll the page', await page.evaluate(() => window.scrollY) === 0,
        `scrolled to ${await page.evaluate(() => window.scrollY)}`);
  const named = await readSettings();
  check('the name is kept in the settings, the page\'s board is not',
        named.includes(`name=${sent.name}\n`) && !/^board=/m.test(named), JSON.stringify(named));

  // ---- A plain web host serving the same site under /play/ is no board ----
  const plainRoot = join(folder, 'plain');
  mkdirSync(plainRoot);
  symlinkSync(siteDir, join(plainRoot, 'play'));
  const plainHost = await serveFolder(plainRoot, 'the plain web server');
  plain = plainHost.child;
  expectedErrors = /404/;
  await page.goto(plainHost.url + 'play/', { timeout: 30000 });
  await page.waitForFunction(() => document.getElementById('start-title').textContent.startsWith('Click'), null,
                             { timeout: 60000 });
  const plainBoard = await page.evaluate(() => pageValuesAsked.then((values) => values.board));
  check('a plain web host\'s /play/ names no board', plainBoard === undefined, String(plainBoard));
} catch (error) {
  check('the board test runs through', false, String(error && error.stack || error));
} finally {
  if (browser) await browser.close();
  if (plain) await stop(plain);
  if (board) {
    await stop(board);
    writeFileSync(join(shotDir, 'board.log'), board.log);
  }
  rmSync(folder, { recursive: true, force: true });
}

check('no error on the page\'s console', consoleErrors.length === 0, consoleErrors.join(' | '));
writeFileSync(join(shotDir, 'console.txt'), consoleLines.join('\n') + '\n');
console.log(`${tally.passed} passed, ${tally.failed} failed, in ${((Date.now() - testStart) / 1000).toFixed(0)} s`);
process.exit(tally.failed ? 1 : 0);
