// Runs the browser test files side by side, as many at once as the machine has cores (or
// $WEB_TEST_JOBS): each starts its own servers on free ports of 127.0.0.1 and its own Chromium
// with a fresh profile, and keeps its pictures in a folder of its own, so none waits for another.
// Each file's output is printed whole when it ends; then a line per file with its time, and the
// exit code is 1 when any failed. A file still running after FILE_LIMIT_S is killed with what it
// started (its process group) and fails: a browser that hangs must not hang make test.
// Usage: node run_all.mjs NATIVE_BUILD SITE_DIR OUT_DIR
import { spawn } from 'node:child_process';
import { cpus } from 'node:os';
import { join, resolve } from 'node:path';

const [nativeBuild, siteDir, outDir] = process.argv.slice(2, 5).map((path) => path && resolve(path));
if (!outDir) {
  console.error('usage: node run_all.mjs NATIVE_BUILD SITE_DIR OUT_DIR');
  process.exit(2);
}
const here = new URL('.', import.meta.url).pathname;

// Each file with its arguments; the longest first, so the last to start are the short ones.
const FILES = [
  ['storage_test.mjs', [siteDir, join(outDir, 'storage-test')]],
  ['board_test.mjs', [nativeBuild, siteDir, join(outDir, 'board-test')]],
  ['scale_test.mjs', [siteDir, join(outDir, 'scale-test')]],
  ['assists_test.mjs', [siteDir, join(outDir, 'assists-test')]],
  ['site_test.mjs', [siteDir, join(outDir, 'web-test')], { MARVOLT_NATIVE_BUILD: nativeBuild }],
  ['keys_test.mjs', [siteDir, join(outDir, 'keys-test')]],
  ['replay_address_test.mjs', [siteDir]],
  ['pad_test.mjs', [siteDir, join(outDir, 'pad-test')]],
  ['site_files_test.mjs', [siteDir]],
];
const jobs = Math.max(1, Number(process.env.WEB_TEST_JOBS) || cpus().length);
const FILE_LIMIT_S = 600;  // the longest file takes about a minute on a busy machine

// Each file runs in a process group of its own (so a hung one is killed whole); a stop of this
// runner stops them too.
const running = new Set();
for (const signal of ['SIGINT', 'SIGTERM']) {
  process.on(signal, () => {
    for (const pid of running) try { process.kill(-pid, 'SIGKILL'); } catch { /* already gone */ }
    process.exit(1);
  });
}

function run([file, args, env = {}]) {
  return new Promise((done) => {
    const started = Date.now();
    const child = spawn(process.execPath, [join(here, file), ...args],
                        { env: { ...process.env, ...env }, stdio: ['ignore', 'pipe', 'pipe'], detached: true });
    running.add(child.pid);
    let output = '';
    child.stdout.on('data', (chunk) => { output += chunk; });
    child.stderr.on('data', (chunk) => { output += chunk; });
    const limit = setTimeout(() => {
      output += `FAIL: still running after ${FILE_LIMIT_S} s: killed\n`;
      try { process.kill(-child.pid, 'SIGKILL'); } catch { /* already gone */ }
    }, FILE_LIMIT_S * 1000);
    child.on('close', (code, signal) => {
      clearTimeout(limit);
      running.delete(child.pid);
      const seconds = (Date.now() - started) / 1000;
      process.stdout.write(`---- ${file}\n${output}`);
      done({ file, code: signal ? 1 : code, seconds });
    });
  });
}

const waiting = [...FILES];
const results = [];
await Promise.all(Array.from({ length: jobs }, async () => {
  while (waiting.length) results.push(await run(waiting.shift()));
}));
console.log(`---- the browser tests, ${jobs} at a time:`);
for (const { file, code, seconds } of results)
  console.log(`${code === 0 ? 'ok  ' : 'FAIL'} ${file} in ${seconds.toFixed(0)} s`);
process.exit(results.every(({ code }) => code === 0) ? 0 : 1);
