// A page of the game in a browser context, as the browser tests open one: its errors collected,
// started with a click, and its title waited for; with pictures of its canvas kept under the
// test's folder and a player's key press. And the settings the page keeps.
import { writeFileSync } from 'node:fs';
import { join } from 'node:path';

import { decodePng, litShare } from './pictures.mjs';

// `name` prefixes the pictures (in `shotDir`) and the page's errors (pushed to `errors`);
// `initScript` runs in the page before its own scripts.
// A key pressed as a player presses it: held over several passes, then let go over several too,
// so the next press is a press of its own (a key let go and pressed again within a pass is one).
export async function pressKey(page, key) {
  await page.keyboard.down(key);
  await page.waitForTimeout(300);
  await page.keyboard.up(key);
  await page.waitForTimeout(200);
}

export async function openGame(context, { url, name, shotDir, errors, initScript }) {
  const page = await context.newPage();
  if (initScript) await page.addInitScript(initScript);
  page.on('pageerror', (error) => errors.push(`${name}: ${error}`));
  page.on('console', (message) => { if (message.type() === 'error') errors.push(`${name}: ${message.text()}`); });
  await page.goto(url);
  await page.waitForFunction(() => /^Click/.test(document.getElementById('start-title').textContent), null,
                             { timeout: 60000 });
  await page.click('#start');
  const picture = async (shot) => {
    const png = await page.locator('#canvas').screenshot();
    writeFileSync(join(shotDir, `${name}-${shot}.png`), png);
    return decodePng(png);
  };
  const waitForPicture = async (shot, test, seconds = 20) => {
    const until = Date.now() + seconds * 1000;
    let seen = await picture(shot);
    while (!test(seen) && Date.now() < until) {
      await page.waitForTimeout(250);
      seen = await picture(shot);
    }
    return seen;
  };
  const press = (key) => pressKey(page, key);
  const title = await waitForPicture('title', (seen) => litShare(seen) > 0.2);
  return { page, picture, waitForPicture, press, title };
}

// settings.ini as the page's storage keeps it, or ''.
export function storedSettings(page) {
  return page.evaluate(() => new Promise((done, failed) => {
    const open = indexedDB.open('marvolt-player-files');
    open.onerror = () => failed(open.error);
    open.onsuccess = () => {
      const all = open.result.transaction('files').objectStore('files').getAll();
      all.onsuccess = () => {
        const file = all.result.find((entry) => entry.path.endsWith('/settings.ini'));
        done(file ? new TextDecoder().decode(file.bytes) : '');
        open.result.close();
      };
      all.onerror = () => failed(all.error);
    };
  }));
}
