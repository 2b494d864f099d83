// The web backend's part in JavaScript, run before the game: the player's files (records,
// settings, replays, under the home folder the XDG folders default to) live in the browser's
// storage, IndexedDB. They are read before the game starts and saved after each change; the
// page gets the replays from here.
//
// Two tabs of the game may share that storage: the page lets one play at a time (web/page.js),
// and every save is a merge in one IndexedDB transaction, file by file. What this tab wrote since
// its last save goes in unless the storage holds a newer copy; what it deleted itself goes out
// unless another tab wrote it since; what other tabs wrote comes in. So no order of two tabs'
// saves loses a file.
const MARVOLT_HOME = '/home/web_user';
const MARVOLT_DATABASE = 'marvolt-player-files';
const MARVOLT_FILES = 'files';  // {path (under the home folder), time (ms), bytes}

let marvoltDatabase = null;
// The files as this tab last saved or read them: path -> {node, time}. A file whose node or time
// differs was written here since; a path missing from the folder was deleted here.
let marvoltKnown = new Map();

// The files under the home folder now: path -> {node, time}. Hidden names (the temporaries of a
// write) are left out.
function marvoltLocalFiles() {
  const files = new Map();
  const walk = (folder) => {
    for (const name of FS.readdir(MARVOLT_HOME + folder)) {
      if (name === '.' || name === '..') continue;
      const path = folder + '/' + name;
      const node = FS.lookupPath(MARVOLT_HOME + path).node;
      if (FS.isDir(node.mode)) walk(path);
      else if (FS.isFile(node.mode) && !name.startsWith('.')) files.set(path, { node, time: node.timestamp });
    }
  };
  walk('');
  return files;
}

// Earlier builds kept the files in Emscripten's own database, named after the home folder, which
// any other Emscripten program on the site shares (and its saves delete what it does not hold).
// Marvolt's own database, when new, starts with the files found there: [{path, time, bytes}].
const MARVOLT_OLD_DATABASE = MARVOLT_HOME;

function marvoltOldFiles() {
  return new Promise((found) => {
    if (!indexedDB.databases) return found([]);
    indexedDB.databases().then((databases) => {
      if (!databases.some((database) => database.name === MARVOLT_OLD_DATABASE)) return found([]);
      const request = indexedDB.open(MARVOLT_OLD_DATABASE);
      request.onerror = () => found([]);
      request.onsuccess = () => {
        const old = request.result;
        if (!old.objectStoreNames.contains('FILE_DATA')) {
          old.close();
          return found([]);
        }
        const store = old.transaction('FILE_DATA').objectStore('FILE_DATA');
        const paths = store.getAllKeys();
        const entries = store.getAll();
        entries.onsuccess = () => {
          const files = [];
          entries.result.forEach((entry, n) => {
            const path = String(paths.result[n]);
            if (!entry || !(entry.contents instanceof Uint8Array) || !path.startsWith(MARVOLT_HOME + '/')) return;
            files.push({ path: path.slice(MARVOLT_HOME.length), time: Number(entry.timestamp) || Date.now(),
                         bytes: entry.contents });
          });
          old.close();
          found(files);
        };
        entries.onerror = () => {
          old.close();
          found([]);
        };
      };
    }, () => found([]));
  });
}

function marvoltOpenDatabase() {
  return new Promise((opened, failed) => {
    const request = indexedDB.open(MARVOLT_DATABASE, 1);
    let fresh = false;
    request.onupgradeneeded = () => {
      request.result.createObjectStore(MARVOLT_FILES, { keyPath: 'path' });
      fresh = true;
    };
    request.onsuccess = () => {
      const database = request.result;
      if (!fresh) return opened(database);
      marvoltOldFiles().then((files) => {
        if (!files.length) return opened(database);
        const transaction = database.transaction(MARVOLT_FILES, 'readwrite');
        files.forEach((file) => transaction.objectStore(MARVOLT_FILES).put(file));
        transaction.oncomplete = () => opened(database);
        transaction.onabort = () => opened(database);  // the old files stay where they were
      });
    };
    request.onerror = () => failed(request.error);
    request.onblocked = () => failed(new Error('the storage is held by an older page of this site'));
  });
}

// Error text without the browser's own name for it ("QuotaExceededError: ...").
function marvoltReason(error) {
  return String((error && error.message) || error || 'unknown error');
}

// One merge of this tab's files with the storage (see the top). Resolves once the transaction is
// in; rejects when the storage refused it, and then nothing of it counts: the next save tries again.
function marvoltMerge() {
  return new Promise((merged, failed) => {
    let transaction;
    try {
      transaction = marvoltDatabase.transaction(MARVOLT_FILES, 'readwrite');
    } catch (error) {
      failed(new Error('the browser storage was closed or cleared while the page was open'));
      return;
    }
    const files = transaction.objectStore(MARVOLT_FILES);
    const incoming = [];
    let nextKnown = null;
    const all = files.getAll();
    all.onsuccess = () => {
      const stored = new Map(all.result.map((entry) => [entry.path, entry]));
      const local = marvoltLocalFiles();
      nextKnown = new Map(local);
      // (forEach rather than destructuring for-of loops, which Emscripten's optimiser mangles.)
      local.forEach((now, path) => {
        const was = marvoltKnown.get(path);
        if (was && was.node === now.node && was.time === now.time) return;  // not written here
        const there = stored.get(path);
        if (there && there.time > now.time) return;  // another tab's newer copy wins: it comes in
        const entry = { path, time: now.time, bytes: FS.readFile(MARVOLT_HOME + path) };
        files.put(entry);
        stored.set(path, entry);
      });
      marvoltKnown.forEach((was, path) => {
        if (local.has(path)) return;
        const there = stored.get(path);
        if (there && there.time <= was.time) {
          files.delete(path);
          stored.delete(path);
        }
      });
      stored.forEach((entry, path) => {
        const here = local.get(path);
        if (!here || here.time < entry.time) incoming.push({ entry, node: here ? here.node : null });
      });
    };
    transaction.oncomplete = () => {
      // The game may have written a file while the transaction ran: that file is left as it is
      // (its own save follows), only the ones still as they were take the other tab's copy.
      for (const arrived of incoming) {
        const entry = arrived.entry;
        const path = MARVOLT_HOME + entry.path;
        let current = null;
        try {
          current = FS.lookupPath(path).node;
        } catch (error) {
          current = null;
        }
        if (current !== arrived.node) continue;
        try {
          FS.mkdirTree(path.slice(0, path.lastIndexOf('/')));
          FS.writeFile(path, entry.bytes);
          FS.utime(path, entry.time, entry.time);
          const written = FS.lookupPath(path).node;
          nextKnown.set(entry.path, { node: written, time: written.timestamp });
        } catch (error) {
          nextKnown.delete(entry.path);
        }
      }
      marvoltKnown = nextKnown;
      merged();
    };
    transaction.onabort = () => failed(transaction.error || new Error('the save was cut off'));
  });
}

// The state of the storage for the page and the game: {ok, text}. A problem is said once on the
// page and once on the game's screen; a later save that works says so on the page.
Module.marvoltStorageState = { ok: true, text: '' };

function marvoltStorageProblem(text) {
  const first = Module.marvoltStorageState.ok || Module.marvoltStorageState.text !== text;
  Module.marvoltStorageState = { ok: false, text };
  if (Module.onStorageChanged) Module.onStorageChanged(Module.marvoltStorageState);
  if (first && Module.calledRun && typeof _marvolt_storage_failed === 'function') {
    ccall('marvolt_storage_failed', null, ['string'], [text]);
  }
}

function marvoltStorageFine() {
  if (Module.marvoltStorageState.ok) return;
  Module.marvoltStorageState = { ok: true, text: '' };
  if (Module.onStorageChanged) Module.onStorageChanged(Module.marvoltStorageState);
}

Module.preRun = Module.preRun || [];
Module.preRun.push(() => {
  // The game plays from the folder its media are packed in, as from an unpacked download.
  FS.mkdirTree('/marvolt');
  FS.chdir('/marvolt');
  FS.mkdirTree(MARVOLT_HOME);
  if (typeof indexedDB === 'undefined') {
    marvoltStorageProblem('this browser offers no storage: scores, settings and replays last only until the page closes');
    return;
  }
  addRunDependency('marvolt-storage');
  marvoltOpenDatabase()
    .then((database) => {
      marvoltDatabase = database;
      // Another page of this site deleting the storage (the player clearing the site's data)
      // closes it under this one; the next save says so.
      database.onversionchange = () => database.close();
      return marvoltMerge();
    })
    .catch((error) => marvoltStorageProblem('the browser storage could not be read (' + marvoltReason(error) + ')'))
    .finally(() => removeRunDependency('marvolt-storage'));
});

// One save at a time: a change made while one runs starts another once it ends.
let marvoltSaving = null;
let marvoltSaveAgain = false;

Module.marvoltSaveStorage = () => {
  if (!marvoltDatabase) return;
  if (marvoltSaving) {
    marvoltSaveAgain = true;
    return;
  }
  marvoltSaving = marvoltMerge().then(marvoltStorageFine, (error) => {
    // The game goes on with the files in memory; the page and the game's screen say so.
    marvoltStorageProblem('saving failed (' + marvoltReason(error) + '): the latest scores, settings and replays ' +
                          'are only in this page');
  }).then(() => {
    marvoltSaving = null;
    if (Module.onReplaysChanged) Module.onReplaysChanged();
    if (marvoltSaveAgain) {
      marvoltSaveAgain = false;
      Module.marvoltSaveStorage();
    }
  });
};

// Another tab took the game over without this one's answer: its saves would bring back what
// this tab's game held in memory over the other's newer files.
Module.marvoltStopSaving = () => {
  marvoltDatabase = null;
};

Module.marvoltStorageSaved = async () => {
  while (marvoltSaving) await marvoltSaving;
};

// Reads in what other tabs saved (the page calls it before the game starts): a save with nothing
// of this tab's to add.
Module.marvoltReadStorage = async () => {
  await Module.marvoltStorageSaved();
  Module.marvoltSaveStorage();
  await Module.marvoltStorageSaved();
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

// ---- Posting ----
// One POST at a time, with fetch, never waited for. The game polls for the answer (PollHttpPost)
// at its passes. No cookie or other credential goes with it.
const MARVOLT_POST_MS = 60000;
const MARVOLT_ANSWER_BYTES = 16 * 1024;  // past this the answer is cut (HTTP_ANSWER_BYTES)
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
