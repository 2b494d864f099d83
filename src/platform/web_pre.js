// The web backend's part in JavaScript, run before the game: the player's files (records,
// settings, replays, under the home folder the XDG folders default to) live in the browser's
// storage (IndexedDB through IDBFS). They are read before the game starts and saved after each
// change; the page gets the replays from here.
const MARVOLT_HOME = '/home/web_user';

Module.preRun = Module.preRun || [];
Module.preRun.push(() => {
  // The game plays from the folder its media are packed in, as from an unpacked download.
  FS.mkdirTree('/marvolt');
  FS.chdir('/marvolt');
  if (typeof indexedDB === 'undefined') {
    Module.marvoltStorageProblem = 'this browser offers no storage (IndexedDB)';
    return;
  }
  FS.mount(IDBFS, {}, MARVOLT_HOME);
  addRunDependency('marvolt-storage');
  FS.syncfs(true, (error) => {
    if (error) Module.marvoltStorageProblem = 'the browser storage could not be read (' + error + ')';
    removeRunDependency('marvolt-storage');
  });
});

// One save at a time: a change made while one runs starts another once it ends.
let marvoltSaving = null;
let marvoltSaveAgain = false;

Module.marvoltSaveStorage = () => {
  if (Module.marvoltStorageProblem) return;
  if (marvoltSaving) {
    marvoltSaveAgain = true;
    return;
  }
  marvoltSaving = new Promise((resolve) => {
    FS.syncfs(false, (error) => {
      if (error) {
        // Said in Log.txt (and so on the console); the game goes on with the files in memory.
        ccall('marvolt_storage_failed', null, ['string'], [String(error)]);
      }
      resolve();
    });
  }).then(() => {
    marvoltSaving = null;
    if (Module.onReplaysChanged) Module.onReplaysChanged();
    if (marvoltSaveAgain) {
      marvoltSaveAgain = false;
      Module.marvoltSaveStorage();
    }
  });
};

Module.marvoltStorageSaved = async () => {
  while (marvoltSaving) await marvoltSaving;
};

// The replays kept so far, newest first (their names start with the date): [{name, bytes}].
Module.marvoltReplays = () => {
  const folder = UTF8ToString(_marvolt_replay_folder());
  let names = [];
  try {
    names = FS.readdir(folder).filter((name) => !name.startsWith('.') && FS.isFile(FS.stat(folder + '/' + name).mode));
  } catch (error) {
    return [];  // no replay saved yet: the folder comes with the first
  }
  return names.sort().reverse().map((name) => ({ name, bytes: FS.readFile(folder + '/' + name) }));
};

// ---- Scoreboards ----
// marvolt-board serves this page under /play/ of its own address (--site), and there the games go
// to that board unless the player's settings name another (web.cpp's PageBoardAddress). The page
// cannot see who served it, so it asks the origin for the board's own list of stage 1: only a
// board answers that with {"stage": 1, "entries": [...]}; a plain web host under /play/ gives 404
// or a file, and then no board is assumed. The game starts once the question is answered, or
// after a few seconds without an answer.
const MARVOLT_BOARD_QUESTION_MS = 5000;

Module.preRun.push(() => {
  if (!location.pathname.startsWith('/play/') || !/^https?:$/.test(location.protocol)) return;
  addRunDependency('marvolt-board');
  const stop = new AbortController();
  const timer = setTimeout(() => stop.abort(), MARVOLT_BOARD_QUESTION_MS);
  fetch(location.origin + '/api/v1/boards/1?limit=1',
        { credentials: 'omit', cache: 'no-store', redirect: 'error', signal: stop.signal })
    .then((response) => (response.ok ? response.json() : null))
    .then((answer) => {
      const board = answer && answer.stage === 1 && Array.isArray(answer.entries);
      if (board) Module.marvoltPageBoard = location.origin;
    })
    .catch(() => {})  // no board here: nothing is sent unless the player names one
    .finally(() => {
      clearTimeout(timer);
      removeRunDependency('marvolt-board');
    });
});

// Sending a replay to a board: one POST at a time, with fetch, never waited for. The game polls
// for the answer (PollHttpPost) at its passes. No cookie or other credential goes with it.
const MARVOLT_POST_MS = 60000;
const MARVOLT_ANSWER_BYTES = 16 * 1024;  // a board's answer is one small JSON object
let marvoltPost = null;  // the request sent last: {status, body} once it has its answer

// The first `most` bytes of an answer's body as text; the rest is never read.
async function marvoltReadAnswer(response, most) {
  const reader = response.body.getReader();
  const parts = [];
  let bytes = 0;
  try {
    while (bytes < most) {
      const { done, value } = await reader.read();
      if (done) break;
      parts.push(value.subarray(0, most - bytes));
      bytes += Math.min(value.length, most - bytes);
    }
  } finally {
    reader.cancel().catch(() => {});
  }
  const all = new Uint8Array(bytes);
  let at = 0;
  for (const part of parts) {
    all.set(part, at);
    at += part.length;
  }
  return new TextDecoder().decode(all);
}

// 0 once on its way; -1 while another is in flight or for an address that is not http(s).
Module.marvoltStartPost = (url, bytes) => {
  if (marvoltPost && marvoltPost.status === undefined) return -1;
  let address = null;
  try {
    address = new URL(url);
  } catch (error) {
    return -1;
  }
  if (address.protocol !== 'http:' && address.protocol !== 'https:') return -1;
  const post = {};
  marvoltPost = post;
  const stop = new AbortController();
  const timer = setTimeout(() => stop.abort(), MARVOLT_POST_MS);
  fetch(address, {
    method: 'POST', body: bytes, headers: { 'Content-Type': 'text/plain' }, credentials: 'omit',
    cache: 'no-store', redirect: 'error', referrerPolicy: 'no-referrer', signal: stop.signal,
  }).then(async (response) => {
    let body = '';
    try {
      body = await marvoltReadAnswer(response, MARVOLT_ANSWER_BYTES);
    } catch (error) {
      body = '';  // the status alone still says how it went
    }
    post.body = body;
    post.type = response.headers.get('Content-Type') || '';
    post.status = response.status;
  }).catch((error) => {
    // Nothing came back that the page may read: no server, a timeout, or a server that does not
    // let other sites read its answers (marvolt-board's API lets every site).
    post.body = stop.signal.aborted ? 'no answer within ' + MARVOLT_POST_MS / 1000 + ' seconds'
                                    : 'no answer (' + error.message + ')';
    post.status = 0;
  }).finally(() => clearTimeout(timer));
  return 0;
};

// The last request's {status, body}, or null while it is in flight or when none was sent.
Module.marvoltPolledPost = () => (marvoltPost && marvoltPost.status !== undefined ? marvoltPost : null);
