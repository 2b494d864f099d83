// What the browser tests share: their checks and tally, and the servers they start on 127.0.0.1.
import { spawn } from 'node:child_process';

export const tally = { passed: 0, failed: 0 };

export function check(name, ok, detail = '') {
  if (ok) tally.passed += 1;
  else tally.failed += 1;
  console.log(`${ok ? 'ok  ' : 'FAIL'} ${name}${detail ? ': ' + detail : ''}`);
}

// A server program that prints the address it listens on: resolves with it and the process
// (whose stderr is kept in child.log). Rejects when it ends, or says nothing within 30 s.
export function startServer(program, args, listening, what) {
  return new Promise((done, fail) => {
    const child = spawn(program, args, { stdio: ['ignore', 'pipe', 'pipe'] });
    let said = '';
    child.log = '';
    const timer = setTimeout(() => fail(new Error(`${what} did not start within 30 s: ${said}${child.log}`)), 30000);
    child.stdout.on('data', (chunk) => {
      said += chunk;
      const url = listening(said);
      if (url) {
        clearTimeout(timer);
        done({ child, url });
      }
    });
    child.stderr.on('data', (chunk) => { child.log += chunk; });
    child.on('exit', (code) => fail(new Error(`${what} ended: ${code} ${said}${child.log}`)));
  });
}

// `folder` served by Python's plain web server on a free port: { child, url }.
export function serveFolder(folder, what = 'the web server') {
  return startServer('python3', ['-u', '-m', 'http.server', '--bind', '127.0.0.1', '0', '--directory', folder],
                     (said) => { const port = /port (\d+)/.exec(said); return port && `http://127.0.0.1:${port[1]}/`; },
                     what);
}

// `folder` served by a small node server on 127.0.0.1 (a free port), for checks the plain server
// cannot make: `routes` maps a path to a handler (request, response) that answers it instead of a
// file, and `headers(path)` adds headers to every file's answer (each has an ETag, and a 304 when
// asked again with it). Resolves with { server, url, requests } (every path asked for, in order).
const TYPES = { '.html': 'text/html', '.js': 'text/javascript', '.css': 'text/css', '.wasm': 'application/wasm',
                '.png': 'image/png', '.data': 'application/octet-stream', '.replay': 'text/plain' };

export async function serveSite(folder, { routes = {}, headers = () => ({}), host = '127.0.0.1' } = {}) {
  const { createServer } = await import('node:http');
  const { createHash } = await import('node:crypto');
  const { readFile } = await import('node:fs/promises');
  const { extname, join, normalize } = await import('node:path');
  const requests = [];
  const server = createServer(async (request, response) => {
    const path = new URL(request.url, 'http://here').pathname;
    requests.push(path);
    if (routes[path]) return routes[path](request, response);
    const file = normalize(join(folder, decodeURIComponent(path.endsWith('/') ? path + 'index.html' : path)));
    try {
      if (!file.startsWith(normalize(folder))) throw new Error('outside');
      const bytes = await readFile(file);
      // Every file with its ETag: a browser that asks again with it gets a 304 and no body.
      const etag = '"' + createHash('sha256').update(bytes).digest('hex').slice(0, 16) + '"';
      if (request.headers['if-none-match'] === etag) {
        response.writeHead(304, { ETag: etag, ...headers(path) });
        return response.end();
      }
      response.writeHead(200, { ETag: etag, 'Content-Type': TYPES[extname(file)] || 'application/octet-stream',
                                'Content-Length': bytes.length, ...headers(path) });
      response.end(bytes);
    } catch (error) {
      response.writeHead(404, { 'Content-Type': 'text/plain' });
      response.end('not found\n');
    }
  });
  await new Promise((listening) => server.listen(0, host, listening));
  return { server, url: `http://${host}:${server.address().port}/`, requests };
}
