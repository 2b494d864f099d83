// The web page with the game on its title, as a player first sees it after the click, for the
// README (make screenshots). Usage: node page_shot.mjs SITE_DIR OUT.png
import { spawn } from 'node:child_process';

const { chromium } = await import(new URL('../../tests/web/node_modules/playwright-core/index.mjs', import.meta.url));
const [siteDir, out] = process.argv.slice(2);
if (!siteDir || !out) {
  console.error('usage: node page_shot.mjs SITE_DIR OUT.png');
  process.exit(2);
}

// The site on a free port of 127.0.0.1.
const server = spawn('python3', ['-u', '-m', 'http.server', '--bind', '127.0.0.1', '0', '--directory', siteDir],
                     { stdio: ['ignore', 'pipe', 'ignore'] });
const url = await new Promise((resolve, reject) => {
  let said = '';
  const timer = setTimeout(() => reject(new Error('the web server did not start')), 15000);
  server.stdout.on('data', (chunk) => {
    said += chunk;
    const port = /port (\d+)/.exec(said);
    if (port) {
      clearTimeout(timer);
      resolve(`http://127.0.0.1:${port[1]}/`);
    }
  });
});
const browser = await chromium.launch({
  executablePath: '/usr/bin/chromium',
  args: ['--no-sandbox', '--enable-unsafe-swiftshader'],
});
try {
  const page = await browser.newPage({ viewport: { width: 820, height: 700 } });
  await page.goto(url);
  await page.waitForFunction(() => document.getElementById('start-title').textContent.startsWith('Click'), null,
                             { timeout: 60000 });
  await page.click('#start');
  await page.waitForTimeout(3000);  // start-up and a few frames of the title
  await page.screenshot({ path: out });
} finally {
  await browser.close();
  server.kill();
}
