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
