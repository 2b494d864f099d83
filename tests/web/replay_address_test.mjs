// The replay a page address names (?replay=) in headless Chromium, served by a site that
// misbehaves: a redirect to another origin, an answer that never comes, a body far too large, a
// cookie the fetch must not carry, an address too long to echo. Each is refused within the fetch's
// time limit with a short line on the page, and no request leaves the site's origin; Escape after
// a watched replay returns to the page without the query.
// Usage: node replay_address_test.mjs SITE_DIR
import { readFileSync } from 'node:fs';
import { chromium } from 'playwright-core';

import { check, serveSite, tally } from './harness.mjs';

const siteDir = process.argv[2];
if (!siteDir) {
  console.error('usage: node replay_address_test.mjs SITE_DIR');
  process.exit(2);
}
const goldenReplay = readFileSync(new URL('../replays/stage1.replay', import.meta.url));

// Another origin on the loopback: a redirect's target, which must never be asked.
const elsewhere = await serveSite(siteDir, { host: '127.0.0.2' });
let hugeSent = 0;
let cookieSeen = null;
const open = [];  // answers held open, ended at the close
const site = await serveSite(siteDir, {
  headers: (path) => (path === '/' ? { 'Set-Cookie': 'session=secret; Path=/; SameSite=Strict' } : {}),
  routes: {
    '/redirect.replay': (request, response) => {
      response.writeHead(302, { Location: elsewhere.url + 'stolen.replay' });
      response.end();
    },
    '/slow.replay': (request, response) => { open.push(response); },  // never answered
    '/huge.replay': (request, response) => {
      response.writeHead(200, { 'Content-Type': 'text/plain' });  // no length: chunks
      const chunk = Buffer.alloc(64 * 1024, 'a');
      const more = () => {
        while (hugeSent < 256 * 1024 * 1024) {
          hugeSent += chunk.length;
          if (!response.write(chunk)) return response.once('drain', more);
        }
        response.end();
      };
      response.on('close', () => response.removeAllListeners('drain'));
      more();
    },
    '/cookie.replay': (request, response) => {
      cookieSeen = request.headers.cookie || '';
      response.writeHead(200, { 'Content-Type': 'text/plain' });
      response.end(goldenReplay);
    },
  },
});
const origin = new URL(site.url).origin;

const browser = await chromium.launch({
  executablePath: '/usr/bin/chromium',
  args: ['--no-sandbox', '--enable-unsafe-swiftshader'],
});
const leftOrigin = [];
const pageErrors = [];
try {
  const page = await browser.newPage({ viewport: { width: 900, height: 760 } });
  // What the page asks for itself; a redirect's next hop is told apart by Chromium even when not
  // followed, so the target's own server says whether it was asked (below).
  page.on('request', (request) => {
    if (request.redirectedFrom()) return;
    if (!request.url().startsWith(origin + '/') && !request.url().startsWith('blob:')) leftOrigin.push(request.url());
  });
  page.on('pageerror', (error) => pageErrors.push(String(error)));
  const message = () => page.locator('#replay-message').textContent();
  // The page at `query`, and its line about the replay once said (or why none came).
  const said = async (query, seconds) => {
    const asked = Date.now();
    await page.goto(site.url + query);
    const text = await page.waitForFunction(() => document.getElementById('replay-message').textContent, null,
                                            { timeout: seconds * 1000 })
      .then(() => message(), (error) => String(error));
    return { text, seconds: (Date.now() - asked) / 1000 };
  };
  // A line the player can read at once: never the address at length.
  const short = (text) => text.length < 160;

  await page.goto(site.url);  // the site sets its cookie
  const cases = [
    ['a redirect to another origin', '?replay=redirect.replay', 20, /could not be fetched \(the site sends it elsewhere/],
    ['a body far over a replay\'s size', '?replay=huge.replay', 30, /too large to be a Marvolt replay/],
    ['an address that cannot be read', '?replay=' + encodeURIComponent('http://[' + 'a'.repeat(3000)), 20,
     /names no replay: "http:\/\/\[a+…" is not an address/],
    ['a long address on the site', '?replay=' + 'b'.repeat(3000) + '.replay', 20, /The replay at \/b+… could not be fetched \(404/],
    ['another origin with a long name', '?replay=' + encodeURIComponent('http://' + 'c'.repeat(60) + '.example/x.replay'), 20,
     /only from this site, not from http:\/\/c+…\./],
    // Last: the start screen it leaves is looked at below.
    ['an answer that never comes', '?replay=slow.replay', 20, /could not be fetched \(no answer within 10 seconds\)/],
  ];
  for (const [what, query, seconds, expected] of cases) {
    const { text, seconds: took } = await said(query, seconds);
    check(`${what} is refused`, expected.test(text) && short(text), `${took.toFixed(1)} s: ${text.slice(0, 200)}`);
  }
  check('the redirect\'s target is never asked', elsewhere.requests.length === 0, elsewhere.requests.join(', '));
  check('the huge body is not read to its end', hugeSent < 64 * 1024 * 1024, `${(hugeSent / 1048576).toFixed(1)} MiB sent`);

  // A late answer cannot start a replay: past the limit the start screen offers the game alone.
  const afterTimeout = await page.locator('#start-title').textContent();
  check('after the time limit the start screen offers no replay', /^Click or press a key to start/.test(afterTimeout),
        afterTimeout);

  // A replay of the site: fetched without the site's cookie, watched, and Escape returns to the
  // page's own start.
  await page.goto(site.url + '?replay=cookie.replay');
  await page.waitForFunction(() => /watch the replay/.test(document.getElementById('start-title').textContent), null,
                             { timeout: 60000 });
  check('the replay is fetched without the site\'s cookie', cookieSeen === '', `cookie: "${cookieSeen}"`);
  await page.click('#start');
  await page.waitForTimeout(2000);
  await page.keyboard.down('Escape');
  await page.waitForEvent('load', { timeout: 30000 });
  await page.keyboard.up('Escape');
  await page.waitForFunction(() => document.getElementById('start-title').textContent.startsWith('Click'), null,
                             { timeout: 60000 });
  const back = await page.locator('#start-title').textContent();
  check('Escape after ?replay= returns to the page without it', page.url() === site.url && /to start/.test(back),
        `${page.url()}: ${back}`);
} catch (error) {
  check('the address checks run through', false, String(error && error.stack || error));
} finally {
  await browser.close();
  for (const response of open) response.destroy();
  site.server.close();
  elsewhere.server.close();
}

check('no request left the site\'s origin', leftOrigin.length === 0, leftOrigin.join(', '));
check('no error on the page', pageErrors.length === 0, pageErrors.join(' | '));
console.log(`${tally.passed} passed, ${tally.failed} failed`);
process.exit(tally.failed ? 1 : 0);
