// Marvolt's page: starts the game on the player's click or key, lets one tab play at a time,
// hands replays over to it, lists the replays kept and says what went wrong beside the game.
const stage = document.getElementById('stage');
const start = document.getElementById('start');
const startTitle = document.getElementById('start-title');
const startNote = document.getElementById('start-note');
const startError = document.getElementById('start-error');
const replayMessage = document.getElementById('replay-message');
const replayFile = document.getElementById('replay-file');
let ready = false;
let running = false;
let wantFullscreen = null;
// A replay the game takes at its next pass (web.cpp), once it runs.
let replayWaiting = null;
const MOST_REPLAY_BYTES = 2 << 20;

// A line beside the game for the player: what became of a replay handed to it.
function say(text) {
  replayMessage.textContent = text;
  replayMessage.hidden = !text;
}

function handOver(bytes, what) {
  if (!bytes.length) return say(what + ' is empty: not a Marvolt replay.');
  if (bytes.length > MOST_REPLAY_BYTES) return say(what + ' is too large to be a Marvolt replay.');
  say('');
  replayWaiting = bytes;
  if (running) {
    Module.marvoltPageFile = replayWaiting;
    replayWaiting = null;
  } else if (ready) {
    startTitle.textContent = 'Click or press a key to watch the replay';
  }
}

function showError(text) {
  start.hidden = false;
  startTitle.textContent = 'Marvolt cannot run here';
  startNote.textContent = '';
  startError.textContent = text;
  startError.hidden = false;
  ready = false;
}

// Browsers grant fullscreen only just after a key press or click: a request made later waits
// for the next one. Leaving it needs no such moment.
function applyFullscreen() {
  if (wantFullscreen === null) return;
  if (wantFullscreen && navigator.userActivation && !navigator.userActivation.isActive) return;
  const full = wantFullscreen;
  wantFullscreen = null;
  if (full && !document.fullscreenElement) stage.requestFullscreen().catch(() => {});
  if (!full && document.fullscreenElement) document.exitFullscreen().catch(() => {});
}

function listReplays() {
  const list = document.getElementById('replays');
  const replays = Module.marvoltReplays();
  for (const link of list.querySelectorAll('a')) URL.revokeObjectURL(link.href);
  list.replaceChildren();
  if (!replays.length) {
    list.append(Object.assign(document.createElement('li'), { textContent: 'No replays yet.' }));
    return;
  }
  for (const replay of replays) {
    const link = document.createElement('a');
    link.textContent = replay.name;
    link.download = replay.name;
    link.href = URL.createObjectURL(new Blob([replay.bytes], { type: 'text/plain' }));
    const item = document.createElement('li');
    item.append(link, ' (' + replay.bytes.length + ' bytes)');
    list.append(item);
  }
}

// The game starts within the player's click or key press, so the browser lets its sound play.
function startGame(event) {
  if (!ready || running) return;
  if (event.type === 'keydown' && (event.key === 'Escape' || event.key === 'Tab' || /^F\d+$/.test(event.key) ||
                                    event.ctrlKey || event.metaKey || event.altKey)) return;
  event.preventDefault();
  runGame();
}

// ---- The board that serves the page ----
// marvolt-board serves this page under /play/ of its own address (--site), and there the games go
// to that board unless the player's settings name another: the game reads it as the page's value
// "board" (web.cpp's PageValue). The page cannot see who served it, so it asks the origin for the
// board's own list of stage 1: only a board answers that with {"stage": 1, "entries": [...]}; a
// plain web host under /play/ gives 404 or a file, and then no board is assumed. The game starts
// once the question is answered, or after a few seconds without an answer.
const BOARD_QUESTION_MS = 5000;
const pageValuesAsked = askPageValues();

async function askPageValues() {
  const values = {};
  if (!location.pathname.startsWith('/play/') || !/^https?:$/.test(location.protocol)) return values;
  const stop = new AbortController();
  const timer = setTimeout(() => stop.abort(), BOARD_QUESTION_MS);
  try {
    const response = await fetch(location.origin + '/api/v1/boards/1?limit=1',
                                 { credentials: 'omit', cache: 'no-store', redirect: 'error', signal: stop.signal });
    const answer = response.ok ? await response.json() : null;
    if (answer && answer.stage === 1 && Array.isArray(answer.entries)) values.board = location.origin;
  } catch (error) {
    // No board here: nothing is sent unless the player names one.
  } finally {
    clearTimeout(timer);
  }
  return values;
}

// ---- One tab plays at a time ----
// The tab whose game runs holds a Web Lock. Another tab says so and, on the player's click, asks
// it (over a BroadcastChannel) to let go: that tab ends its game as Escape would, its files saved,
// then frees the lock, and this one reads the storage afresh before its game starts. A tab that
// does not answer in time (frozen by the browser) loses the lock to this one.
const GAME_LOCK = 'marvolt-game';
const LET_GO_MS = 10000;
const tabs = typeof BroadcastChannel === 'function' ? new BroadcastChannel('marvolt-tabs') : null;
let releaseLock = null;
let starting = false;
let takeOverOffered = false;

function offerTakeOver() {
  takeOverOffered = true;
  startTitle.textContent = 'Marvolt is open in another tab';
  startNote.textContent = 'Click or press a key to play here: the other tab saves and stops.';
}

// Resolves true once this tab holds the lock, false when `options.ifAvailable` found it held.
// Rejects when the wait is given up (`options.signal`).
function takeLock(options) {
  return new Promise((granted, refused) => {
    let held = false;
    navigator.locks.request(GAME_LOCK, options, (lock) => {
      if (!lock) return granted(false);
      held = true;
      granted(true);
      return new Promise((release) => { releaseLock = release; });
    }).catch((error) => {
      if (!held) return refused(error);
      // Taken by a tab that found this one unanswering: nothing more is saved from here.
      Module.marvoltStopSaving();
      location.reload();
    });
  });
}

async function lockForGame() {
  if (!navigator.locks) return;  // no Web Locks (an old browser): tabs are not kept apart
  if (await takeLock({ ifAvailable: true })) return;
  if (tabs) tabs.postMessage('let-go');
  startTitle.textContent = 'Waiting for the other tab to save…';
  startNote.textContent = '';
  const stop = new AbortController();
  const timer = setTimeout(() => stop.abort(), LET_GO_MS);
  try {
    await takeLock({ signal: stop.signal });
  } catch (error) {
    await takeLock({ steal: true });
  } finally {
    clearTimeout(timer);
  }
}

if (tabs) {
  tabs.addEventListener('message', (event) => {
    if (event.data === 'let-go' && running) {
      // The game ends at its next pass (web.cpp), as with Escape; marvoltEnded follows.
      Module.marvoltLettingGo = true;
      if (Module.marvoltWake) Module.marvoltWake();
    } else if (event.data === 'saved' && !running && ready) {
      Module.marvoltReadStorage().then(listReplays);
    }
  });
}

// The game's end: back to the start screen, the storage already saved. Another tab taking over
// gets the lock only now.
function gameEnded() {
  if (tabs) tabs.postMessage('saved');
  if (releaseLock) releaseLock();
  // The page's own start, without the replay its address named (it was watched).
  location.replace(location.origin + location.pathname);
}

async function runGame() {
  if (starting || running) return;
  starting = true;
  if (!takeOverOffered && navigator.locks) {
    const held = await navigator.locks.query();
    if (held.held.some((lock) => lock.name === GAME_LOCK)) {
      offerTakeOver();
      starting = false;
      return;
    }
  }
  await lockForGame();
  // What another tab saved up to now, before this game reads its files.
  await Module.marvoltReadStorage();
  // Asked on a click: some browsers grant it only then. Without it the browser may clear the
  // site's storage when the disk runs short.
  if (navigator.storage && navigator.storage.persist) navigator.storage.persist().catch(() => {});
  Module.marvoltPageValues = await pageValuesAsked;
  running = true;
  starting = false;
  start.hidden = true;
  document.getElementById('canvas').focus();
  if (replayWaiting) {
    Module.marvoltPageFile = replayWaiting;
    replayWaiting = null;
  }
  Module.callMain([]);
}

// A line under the game while the browser's storage fails: what is not kept.
function showStorage(state) {
  const line = document.getElementById('storage-message');
  line.textContent = state.ok ? '' : 'Not saved in this browser: ' + state.text + '.';
  line.hidden = state.ok;
  // Nothing on the page claims otherwise meanwhile.
  document.getElementById('storage-note').hidden = !state.ok;
}

// "Watch a replay file...": the player picks one from the disk; the game plays it at once.
document.getElementById('watch-file').addEventListener('click', () => replayFile.click());
replayFile.addEventListener('change', async () => {
  const file = replayFile.files[0];
  replayFile.value = '';
  if (!file) return;
  if (file.size > MOST_REPLAY_BYTES) return say(file.name + ' is too large to be a Marvolt replay.');
  handOver(new Uint8Array(await file.arrayBuffer()), file.name);
  if (!running && ready) runGame();
});

// ?replay=ADDRESS: a replay of this same site (a score board links to one), watched on the click.
// Fetched as a send to a board is: no redirect followed (an open redirect on the host would lead
// elsewhere), no cookie, a time limit, and never more than a replay's size read.
const REPLAY_FETCH_MS = 10000;
const SHOWN_ADDRESS_CHARS = 60;

// An address as the page shows it: the start of a long one.
function shortAddress(text) {
  return text.length > SHOWN_ADDRESS_CHARS ? text.slice(0, SHOWN_ADDRESS_CHARS - 1) + '…' : text;
}

async function fetchReplay(address) {
  const stop = new AbortController();
  const timer = setTimeout(() => stop.abort(), REPLAY_FETCH_MS);
  try {
    const response = await fetch(address, { credentials: 'omit', redirect: 'manual', cache: 'no-cache',
                                            referrerPolicy: 'no-referrer', signal: stop.signal });
    if (response.type === 'opaqueredirect') throw new Error('the site sends it elsewhere, which is not followed');
    if (!response.ok) throw new Error(response.status + ' ' + response.statusText);
    const reader = response.body.getReader();
    const parts = [];
    let size = 0;
    try {
      for (;;) {
        const { done, value } = await reader.read();
        if (done) break;
        size += value.length;
        if (size > MOST_REPLAY_BYTES) return null;  // too large: the rest is never read
        parts.push(value);
      }
    } finally {
      reader.cancel().catch(() => {});
    }
    const bytes = new Uint8Array(size);
    let at = 0;
    for (const part of parts) {
      bytes.set(part, at);
      at += part.length;
    }
    return bytes;
  } catch (error) {
    throw stop.signal.aborted ? new Error('no answer within ' + REPLAY_FETCH_MS / 1000 + ' seconds') : error;
  } finally {
    clearTimeout(timer);
  }
}

const replayAddress = new URLSearchParams(location.search).get('replay');
if (replayAddress !== null) {
  let address = null;
  try {
    address = new URL(replayAddress, location.href);
  } catch (error) {
    say('The page address names no replay: "' + shortAddress(replayAddress) + '" is not an address.');
  }
  if (address && address.origin !== location.origin) {
    say('Replays are watched only from this site, not from ' + shortAddress(address.origin) + '.');
  } else if (address) {
    const what = 'The replay at ' + shortAddress(address.pathname);
    fetchReplay(address).then((bytes) => {
      if (!bytes) return say(what + ' is too large to be a Marvolt replay.');
      handOver(bytes, what);
    }).catch((error) => say(what + ' could not be fetched (' + error.message + ').'));
  }
}

// The game's loader asks for marvolt.wasm and marvolt.data: this build's own, whose names carry
// their content's hash (index.html lists them), so a cached file of another build is never taken.
const buildFiles = {};
for (const name of (document.querySelector('meta[name="marvolt-files"]') || { content: '' }).content.split(' ')) {
  if (name) buildFiles[name.replace(/\.[0-9a-f]{16}\./, '.')] = name;
}

var Module = {
  locateFile: (path, prefix) => prefix + (buildFiles[path] || path),
  canvas: document.getElementById('canvas'),
  noInitialRun: true,
  marvoltStage: () => stage,
  marvoltFullscreen: (full) => { wantFullscreen = full; applyFullscreen(); },
  marvoltShowError: showError,
  marvoltSay: say,
  marvoltEnded: gameEnded,
  onReplaysChanged: listReplays,
  onStorageChanged: showStorage,
  setStatus: (text) => { if (!ready && text) startNote.textContent = text; },
  onRuntimeInitialized: () => {
    ready = true;
    startTitle.textContent = replayWaiting ? 'Click or press a key to watch the replay' : 'Click or press a key to start';
    startNote.textContent = 'Esc ends the game and brings this screen back.';
    listReplays();
    showStorage(Module.marvoltStorageState);
    if (navigator.locks) {
      navigator.locks.query().then((held) => {
        if (!running && !starting && held.held.some((lock) => lock.name === GAME_LOCK)) offerTakeOver();
      });
    }
  },
  onAbort: (what) => showError('The game stopped: ' + what),
};

start.addEventListener('click', startGame);
window.addEventListener('keydown', (event) => {
  if (!running) return startGame(event);
  applyFullscreen();
});
// Space is a game key, not a page scroll. The browser scrolls on its keypress, which stays
// stopped; its keydown goes on, since the keypress it brings also types the space of a name.
window.addEventListener('keypress', (event) => {
  if (running && event.key === ' ') event.preventDefault();
});
window.addEventListener('mousedown', applyFullscreen);
window.addEventListener('error', (event) => showError(String(event.message)));
