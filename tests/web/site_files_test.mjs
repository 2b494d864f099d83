// The site's files and the headers of a host that serves them as the README says: every file but
// index.html is named after its content (so a browser's cached file of one build is never taken
// for another's), index.html names exactly this build's files, and the page plays under the
// README's headers (a strict Content-Security-Policy, frame rule, referrer rule and cache rules)
// with no policy violation; a second visit only revalidates index.html (a 304) and downloads
// nothing else again.
// Usage: node site_files_test.mjs SITE_DIR
import { createHash } from 'node:crypto';
import { readdirSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import { chromium } from 'playwright-core';

import { check, serveSite, tally } from './harness.mjs';
import { decodePng, litShare } from './pictures.mjs';

const siteDir = process.argv[2];
if (!siteDir) {
  console.error('usage: node site_files_test.mjs SITE_DIR');
  process.exit(2);
}

// ---- Names carrying their content's hash ----
const HASHED = /^[a-z]+\.([0-9a-f]{16})\.[a-z]+$/;
const files = readdirSync(siteDir).filter((name) => name !== 'index.html');
const misnamed = files.filter((name) => {
  const hash = HASHED.exec(name);
  return !hash || createHash('sha256').update(readFileSync(join(siteDir, name))).digest('hex').slice(0, 16) !== hash[1];
});
check('every file but index.html carries its content\'s hash', files.length >= 6 && misnamed.length === 0,
      misnamed.length ? 'not: ' + misnamed.join(', ') : files.join(', '));
const page = readFileSync(join(siteDir, 'index.html'), 'utf8');
const named = [...page.matchAll(/(?:src|href|content)="([^"]+)"/g)].flatMap((match) => match[1].split(' '))
  .filter((name) => /\.(js|wasm|data|css|png)$/.test(name));
check('index.html names each of them, and no other file', named.length === files.length &&
      files.every((name) => named.includes(name)), named.join(', '));
check('index.html has no inline script or style', !/<script(?![^>]*\ssrc=)[^>]*>/.test(page) && !/<style|\sstyle=/.test(page));

// ---- The README's headers ----
const POLICY = "default-src 'none'; script-src 'self' 'wasm-unsafe-eval'; style-src 'self'; img-src 'self'; " +
  "connect-src 'self' https:; base-uri 'none'; form-action 'none'; frame-ancestors 'none'";
const site = await serveSite(siteDir, {
  headers: (path) => ({
    'Content-Security-Policy': POLICY,
    'Referrer-Policy': 'no-referrer',
    'X-Content-Type-Options': 'nosniff',
    'Cache-Control': HASHED.test(path.slice(1)) ? 'public, max-age=31536000, immutable' : 'no-cache',
  }),
});
const browser = await chromium.launch({
  executablePath: '/usr/bin/chromium',
  args: ['--no-sandbox', '--enable-unsafe-swiftshader'],
});
const problems = [];
try {
  const context = await browser.newContext({ viewport: { width: 900, height: 760 } });
  const tab = await context.newPage();
  tab.on('console', (message) => { if (message.type() === 'error') problems.push(message.text()); });
  tab.on('pageerror', (error) => problems.push(String(error)));
  await tab.addInitScript(() => {
    document.addEventListener('securitypolicyviolation', (event) =>
      console.error(`policy violation: ${event.violatedDirective} ${event.blockedURI}`));
  });
  await tab.goto(site.url);
  await tab.waitForFunction(() => document.getElementById('start-title').textContent.startsWith('Click'), null,
                            { timeout: 60000 });
  await tab.click('#start');
  let title = null;
  for (const until = Date.now() + 20000; Date.now() < until;) {
    title = decodePng(await tab.locator('#canvas').screenshot());
    if (litShare(title) > 0.2) break;
    await tab.waitForTimeout(250);
  }
  check('the game plays under the strict policy', title && litShare(title) > 0.2,
        title ? `${(litShare(title) * 100).toFixed(1)}% of the title lit` : 'no picture');

  // The policy holds: a script put into the page by hand does not run (its refusal is expected).
  const ran = await tab.evaluate(() => {
    const script = document.createElement('script');
    script.textContent = 'window.inlineRan = true;';
    document.body.append(script);
    return window.inlineRan === true;
  });
  await tab.waitForTimeout(500);
  const refusals = problems.splice(0).filter((text) => !/policy violation: script-src-elem inline|Executing inline script violates/.test(text));
  problems.push(...refusals);
  check('the policy refuses an inline script', !ran);

  // A second visit: index.html is asked again (answered 304), everything else comes from the cache.
  const before = site.requests.length;
  await tab.goto('about:blank');
  await tab.goto(site.url);
  await tab.waitForFunction(() => document.getElementById('start-title').textContent.startsWith('Click'), null,
                            { timeout: 60000 });
  const again = site.requests.slice(before);
  check('a second visit asks for index.html alone', again.length === 1 && again[0] === '/', again.join(', '));
} catch (error) {
  check('the site checks run through', false, String(error && error.stack || error));
} finally {
  await browser.close();
  site.server.close();
}
check('no policy violation or error on the console', problems.length === 0, problems.join(' | '));
console.log(`${tally.passed} passed, ${tally.failed} failed`);
process.exit(tally.failed ? 1 : 0);
