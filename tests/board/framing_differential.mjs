// The board's framing against a strict parser's: each byte string of the table goes to a real
// marvolt-board and to Node's own http server (llhttp, strict), both on 127.0.0.1, on a connection
// of its own. The board must never answer more requests than the strict parser completed, never
// answer 2xx or 3xx to bytes the strict parser refused (bare LF line ends excepted: RFC 9112 allows
// them), and every answer it sends must parse, HEAD's without a body.
// Usage: node framing_differential.mjs MARVOLT_BOARD MARVOLT_SIM CHECK_MEMORY_MB
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import http from 'node:http';
import net from 'node:net';
import os from 'node:os';
import path from 'node:path';

const [boardProgram, sim, checkMemory] = process.argv.slice(2);
const CRLF = '\r\n';
const host = 'Host: x' + CRLF;
const post4 = 'POST /api/v1/scores?name=A HTTP/1.1' + CRLF + host + 'Content-Length: 4' + CRLF;
const get = (target, more = '') => `GET ${target} HTTP/1.1${CRLF}${host}${more}${CRLF}`;

// Each case: what is sent (strings, with a pause in milliseconds between them), which of the
// board's answers are to a HEAD, and whether its line ends are LF alone.
const cases = [
  { what: 'HEAD then GET on one connection', send: ['HEAD /healthz HTTP/1.1' + CRLF + host + CRLF + get('/healthz')], heads: [0] },
  { what: 'HEAD pipelined before a POST', send: ['HEAD / HTTP/1.1' + CRLF + host + CRLF + post4 + CRLF + 'ABCD'], heads: [0] },
  // A HEAD refused at the edge: its refusal has no body either, whichever rule refused it.
  { what: 'HEAD without Host', send: ['HEAD /healthz HTTP/1.1' + CRLF + CRLF], heads: [0] },
  { what: 'HEAD with an obs-folded header', send: ['HEAD /healthz HTTP/1.1' + CRLF + host + 'X-A: 1' + CRLF + ' 2' + CRLF + CRLF], heads: [0] },
  { what: 'HEAD chunked', send: ['HEAD / HTTP/1.1' + CRLF + host + 'Transfer-Encoding: chunked' + CRLF + CRLF + '0' + CRLF + CRLF], heads: [0] },
  { what: 'HEAD of HTTP/2.0', send: ['HEAD /healthz HTTP/2.0' + CRLF + host + CRLF], heads: [0] },
  { what: 'HEAD with a request line over 8 KB', send: ['HEAD /' + 'a'.repeat(9000) + ' HTTP/1.1' + CRLF + host + CRLF], heads: [0] },
  { what: 'HEAD whose head never ends (the board\'s deadline, 2 s)', send: ['HEAD /healthz HTTP/1.1' + CRLF + host, 3000], heads: [0] },
  { what: 'a body of CR LF CR LF sent after the head, then bytes', send: [post4 + CRLF, 200, CRLF + CRLF, 200, 'XXXXGET /healthz HTTP/1.1' + CRLF + host + CRLF] },
  { what: 'the same in one write', send: [post4 + CRLF + CRLF + CRLF + 'XXXXGET /healthz HTTP/1.1' + CRLF + host + CRLF] },
  { what: 'Expect: 100-continue, the body sent late', send: [post4 + 'Expect: 100-continue' + CRLF + CRLF, 300, 'ABCD' + get('/healthz')] },
  { what: 'Expect: 100-continue on a GET', send: [get('/healthz', 'Expect: 100-continue' + CRLF)] },
  { what: 'Expect: something else', send: [post4 + 'Expect: 200-ok' + CRLF + CRLF + 'ABCD'] },
  { what: 'three GETs pipelined in one write', send: [get('/healthz') + get('/api/v1/boards/1') + get('/')] },
  { what: 'two GETs pipelined, their first bytes one at a time', send: [...(get('/healthz') + get('/api/v1/boards/1')).slice(0, 12).split(''), (get('/healthz') + get('/api/v1/boards/1')).slice(12)] },
  { what: 'line ends before a request line', send: [CRLF + CRLF + get('/healthz')] },
  { what: 'an absolute-form target', send: ['GET http://x/healthz HTTP/1.1' + CRLF + host + CRLF] },
  { what: 'an absolute-form target of another host', send: ['GET http://evil.example/healthz HTTP/1.1' + CRLF + host + CRLF] },
  { what: 'Connection: close on its second line, a GET behind', send: [get('/healthz', 'Connection: keep-alive' + CRLF + 'Connection: close' + CRLF) + get('/healthz')] },
  { what: 'HTTP/1.0 with keep-alive, then a GET', send: ['GET /healthz HTTP/1.0' + CRLF + 'Connection: keep-alive' + CRLF + CRLF + get('/healthz')] },
  { what: 'HTTP/1.1 without Host', send: ['GET /healthz HTTP/1.1' + CRLF + CRLF] },
  { what: 'two Host lines', send: [get('/healthz', host)] },
  { what: 'Transfer-Encoding: chunked', send: ['POST /api/v1/scores?name=A HTTP/1.1' + CRLF + host + 'Transfer-Encoding: chunked' + CRLF + CRLF + '4' + CRLF + 'ABCD' + CRLF + '0' + CRLF + CRLF + get('/healthz')] },
  { what: 'chunked and a Content-Length (CL.TE)', send: ['POST /api/v1/scores?name=A HTTP/1.1' + CRLF + host + 'Content-Length: 6' + CRLF + 'Transfer-Encoding: chunked' + CRLF + CRLF + '0' + CRLF + CRLF + 'G' + get('/healthz')] },
  { what: 'a Content-Length and chunked (TE.CL)', send: ['POST /api/v1/scores?name=A HTTP/1.1' + CRLF + host + 'Transfer-Encoding: chunked' + CRLF + 'Content-Length: 4' + CRLF + CRLF + '5c' + CRLF + 'GPOST / HTTP/1.1' + CRLF + CRLF + '0' + CRLF + CRLF] },
  { what: 'Transfer-Encoding: gzip', send: ['POST /api/v1/scores?name=A HTTP/1.1' + CRLF + host + 'Transfer-Encoding: gzip' + CRLF + CRLF + get('/healthz')] },
  { what: 'Transfer-Encoding: chunked twice', send: ['POST /api/v1/scores?name=A HTTP/1.1' + CRLF + host + 'Transfer-Encoding: chunked' + CRLF + 'Transfer-Encoding: chunked' + CRLF + CRLF + '0' + CRLF + CRLF] },
  { what: 'Transfer-Encoding with a space before its colon', send: ['POST /api/v1/scores?name=A HTTP/1.1' + CRLF + host + 'Transfer-Encoding : chunked' + CRLF + 'Content-Length: 4' + CRLF + CRLF + 'ABCD'] },
  { what: 'two Content-Lengths that differ', send: [post4 + 'Content-Length: 5' + CRLF + CRLF + 'ABCDE'] },
  { what: 'two Content-Lengths that agree', send: [post4 + 'Content-Length: 4' + CRLF + CRLF + 'ABCD'] },
  { what: 'a Content-Length list', send: ['POST /api/v1/scores?name=A HTTP/1.1' + CRLF + host + 'Content-Length: 4, 4' + CRLF + CRLF + 'ABCD'] },
  { what: 'a signed Content-Length', send: ['POST /api/v1/scores?name=A HTTP/1.1' + CRLF + host + 'Content-Length: +4' + CRLF + CRLF + 'ABCD'] },
  { what: 'a Content-Length in hexadecimal', send: ['POST /api/v1/scores?name=A HTTP/1.1' + CRLF + host + 'Content-Length: 0x4' + CRLF + CRLF + 'ABCD'] },
  { what: 'a POST with no length', send: ['POST /api/v1/scores?name=A HTTP/1.1' + CRLF + host + CRLF + 'ABCD'] },
  { what: 'a body longer than its length', send: [post4 + CRLF + 'ABCDEFGH'] },
  { what: 'an obs-folded header', send: ['GET /healthz HTTP/1.1' + CRLF + host + 'X-A: 1' + CRLF + ' 2' + CRLF + CRLF] },
  { what: 'an obs-folded Transfer-Encoding', send: ['POST /api/v1/scores?name=A HTTP/1.1' + CRLF + host + 'Content-Length: 4' + CRLF + 'X-A: 1' + CRLF + '\tTransfer-Encoding: chunked' + CRLF + CRLF + 'ABCD'] },
  { what: 'a header line starting with a space after the request line', send: ['GET /healthz HTTP/1.1' + CRLF + ' Host: x' + CRLF + host + CRLF] },
  { what: 'a bare CR in a header', send: ['GET /healthz HTTP/1.1' + CRLF + host + 'X-A: 1\r2' + CRLF + CRLF] },
  { what: 'a bare CR ending a line', send: ['GET /healthz HTTP/1.1\r' + host + CRLF] },
  { what: 'LF-only line ends', send: ['GET /healthz HTTP/1.1\nHost: x\n\n'], lfOnly: true },
  { what: 'LF-only between headers, CR LF elsewhere', send: ['GET /healthz HTTP/1.1' + CRLF + 'Host: x\nX-A: 1' + CRLF + CRLF], lfOnly: true },
  { what: 'a NUL in a header value', send: ['GET /healthz HTTP/1.1' + CRLF + host + 'X-A: 1\u00002' + CRLF + CRLF] },
  { what: 'a space before a header colon', send: ['GET /healthz HTTP/1.1' + CRLF + 'Host : x' + CRLF + CRLF] },
  { what: 'two spaces in the request line', send: ['GET  /healthz HTTP/1.1' + CRLF + host + CRLF] },
  { what: 'a method no one knows', send: ['XXXXGET /healthz HTTP/1.1' + CRLF + host + CRLF] },
  { what: 'a lower-case method', send: ['get /healthz HTTP/1.1' + CRLF + host + CRLF] },
  { what: 'HTTP/2.0 on the request line', send: ['GET /healthz HTTP/2.0' + CRLF + host + CRLF] },
  { what: 'a version without its minor', send: ['GET /healthz HTTP/1' + CRLF + host + CRLF] },
  { what: 'a header of 20 KB', send: [get('/healthz', 'X-A: ' + 'a'.repeat(20000) + CRLF)] },
  { what: 'bytes of another protocol', send: ['\x16\x03\x01\x02\x01\xfc\x03\x03' + CRLF + CRLF] },
];

// Answers as sent, into `answers`: status, headers and body by their Content-Length (none after
// a HEAD or for 1xx and 304). Throws on anything else, the answers before it kept.
function parseAnswers(bytes, heads, answers) {
  let at = 0;
  while (at < bytes.length) {
    const end = bytes.indexOf('\r\n\r\n', at);
    if (end < 0) throw new Error(`an answer's head does not end: ${JSON.stringify(bytes.slice(at, at + 80))}`);
    const lines = bytes.slice(at, end).split('\r\n');
    const status = /^HTTP\/1\.1 (\d{3}) [^\r\n]*$/.exec(lines[0]);
    if (!status) throw new Error(`not a status line: ${JSON.stringify(lines[0])}`);
    const headers = {};
    for (const line of lines.slice(1)) {
      const m = /^([!#$%&'*+.^_`|~0-9A-Za-z-]+): ?(.*)$/.exec(line);
      if (!m || /[\r\n\0]/.test(m[2])) throw new Error(`not a header line: ${JSON.stringify(line)}`);
      headers[m[1].toLowerCase()] = m[2];
    }
    const code = Number(status[1]);
    at = end + 4;
    if (code < 200) continue;  // 100 Continue: no answer of its own
    const head = heads.includes(answers.length);
    let length = 0;
    if (code !== 304) {
      if (!/^\d+$/.test(headers['content-length'] ?? '')) throw new Error(`answer ${code} has no Content-Length`);
      if (!head) length = Number(headers['content-length']);
    }
    if (at + length > bytes.length) throw new Error(`answer ${code} is cut short`);
    const body = bytes.slice(at, at + length);
    at += length;
    if (!headers['date']) throw new Error(`answer ${code} has no Date`);
    answers.push({ code, close: headers['connection'] === 'close', body });
  }
}

// What comes back on one connection that sent `parts` (and then its end), until it closes (at
// most 4 s), and whether the other side closed it by then.
function exchange(port, parts) {
  return new Promise((resolve) => {
    const socket = net.connect(port, '127.0.0.1');
    const chunks = [];
    let closed = false;
    const timer = setTimeout(() => socket.destroy(), 4000);
    socket.on('data', (d) => chunks.push(d));
    socket.on('end', () => { closed = true; });
    socket.on('error', () => { closed = true; });
    socket.on('close', () => {
      clearTimeout(timer);
      resolve({ bytes: Buffer.concat(chunks).toString('latin1'), closed });
    });
    socket.on('connect', async () => {
      for (const part of parts) {
        if (typeof part === 'number') await new Promise((r) => setTimeout(r, part));
        else if (!socket.destroyed) socket.write(Buffer.from(part, 'latin1'));
      }
      if (!socket.destroyed) socket.end();
    });
  });
}

// The strict parser: Node's http server, counting the requests it read whole.
let seen = { completed: 0, refused: '' };
const strict = http.createServer((req, res) => {
  req.resume();
  req.on('end', () => {
    seen.completed++;
    res.end('ok\n');
  });
});
strict.on('clientError', (err, socket) => {
  seen.refused = err.code || 'refused';
  socket.destroy();
});
await new Promise((r) => strict.listen(0, '127.0.0.1', r));
const strictPort = strict.address().port;

// The board, with a database of its own.
const folder = fs.mkdtempSync(path.join(os.tmpdir(), 'marvolt-board-framing-'));
const board = spawn(boardProgram, ['--listen', '127.0.0.1:0', '--db', `sqlite:${folder}/board.sqlite`, '--rate-limit', '0',
  '--sim', sim, '--check-memory', checkMemory, '--client-timeout', '2'], { stdio: ['ignore', 'pipe', 'inherit'] });
const boardPort = await new Promise((resolve, reject) => {
  let out = '';
  const timer = setTimeout(() => reject(new Error('the board did not start')), 10000);
  board.stdout.on('data', (d) => {
    out += d;
    const m = /listening on http:\/\/127\.0\.0\.1:(\d+)\//.exec(out);
    if (m) {
      clearTimeout(timer);
      resolve(Number(m[1]));
    }
  });
});

const EDGE_REFUSALS = [400, 408, 411, 413, 414, 417, 431, 501, 505];
let failures = 0;
for (const c of cases) {
  seen = { completed: 0, refused: '' };
  // Node answers some requests itself (no Host, an unmet Expect) without completing them.
  const nodeAnswers = [...(await exchange(strictPort, c.send)).bytes.matchAll(/HTTP\/1\.1 (\d{3})/g)].map((m) => m[1]);
  const node = seen;
  const { bytes, closed } = await exchange(boardPort, c.send);
  const problems = [];
  const answers = [];
  try {
    parseAnswers(bytes, c.heads ?? [], answers);
  } catch (e) {
    problems.push(`an answer does not parse: ${e.message}`);
  }
  // A refusal of the bytes that closes the connection answers no request.
  const last = answers[answers.length - 1];
  const answered = answers.length - (last && last.close && EDGE_REFUSALS.includes(last.code) ? 1 : 0);
  if (answered > node.completed) problems.push(`answered ${answered} requests where the strict parser completed ${node.completed}`);
  const successes = answers.filter((a) => a.code >= 200 && a.code < 400).length;
  if (successes > node.completed && !c.lfOnly) problems.push(`${successes} 2xx/3xx answers to bytes the strict parser refused`);
  if (answers.length === 0) problems.push('no answer at all');
  // One line a case: what the board answered and did with the connection, what Node did.
  const statuses = answers.map((a) => `${a.code} ${a.close ? 'close' : 'keep-alive'}`).join(', ');
  console.log(`${c.what}: board answered ${statuses || 'nothing'}; ${closed ? 'closed the connection' : 'left it open (4 s)'}` +
    ` | node completed ${node.completed} request${node.completed === 1 ? '' : 's'}; answered ${nodeAnswers.join(', ') || 'nothing'};` +
    ` ${node.refused ? `refused the bytes (${node.refused})` : 'refused no bytes'}`);
  for (const p of problems) console.log(`  FAILED: ${p}`);
  if (problems.length) failures++;
}
board.kill('SIGTERM');
strict.close();
fs.rmSync(folder, { recursive: true, force: true });
console.log(`${cases.length - failures} passed, ${failures} failed`);
process.exit(failures ? 1 : 0);
