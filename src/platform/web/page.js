// The page's side of the platform, run before the game starts: the data folder on IndexedDB, the
// link to the game service that served the page, the browser's back gesture as the back key, and
// the arguments a test harness gives. Everything else is the game's own code.
Module.arguments = Module.arguments || [];
Module.preRun = Module.preRun || [];

// A harness (the browser tests) sets these before the page loads; a player's page has neither.
// Links and addresses never come from the page's own address, so a shared link cannot point the
// game at another service.
if (Array.isArray(globalThis.velkArguments)) Module.arguments = globalThis.velkArguments.map(String);

Module.preRun.push(function () {
  // The data folder: $XDG_DATA_HOME/velk, on IndexedDB so that it outlives a reload or a closed tab.
  FS.mkdir('/idb');
  FS.mount(IDBFS, {}, '/idb');
  ENV.XDG_DATA_HOME = '/idb';
  addRunDependency('velk-data');
  FS.syncfs(true, function (err) {
    if (err) console.error('velk: the saved data could not be read from IndexedDB: ' + err);
    removeRunDependency('velk-data');
  });

  var files = globalThis.velkFiles || {};
  Object.keys(files).forEach(function (path) {
    var dir = path.substring(0, path.lastIndexOf('/'));
    if (dir) FS.mkdirTree(dir);
    FS.writeFile(path, files[path]);
  });

  // Served by velk-server: its own service, on the same origin. Anywhere else: the local service.
  var linked = Module.arguments.some(function (a) { return a.indexOf('service.url=') === 0; });
  if (!linked && /^https?:$/.test(location.protocol)) {
    addRunDependency('velk-service');
    fetch('/healthz', {cache: 'no-store'})
      .then(function (r) { return r.ok ? r.json() : null; })
      .then(function (health) {
        if (health && health.status === 'ok') Module.arguments.push('--set', 'service.url=' + location.origin);
      })
      .catch(function () {})
      .finally(function () { removeRunDependency('velk-service'); });
  }
});

// Saves are synced to IndexedDB one at a time; a save during a sync is synced right after it.
Module.velkSync = {busy: false, again: false};
Module.velkSyncData = function () {
  var s = Module.velkSync;
  if (s.busy) { s.again = true; return; }
  s.busy = true;
  FS.syncfs(false, function (err) {
    if (err) console.error('velk: the saved data could not be written to IndexedDB: ' + err);
    s.busy = false;
    if (s.again) { s.again = false; Module.velkSyncData(); }
  });
};

// The browser's back gesture is the game's back key: the page keeps one history entry of its own,
// and going back from it presses Escape and puts it back.
if (typeof window !== 'undefined' && typeof history !== 'undefined') {
  window.addEventListener('load', function () {
    history.pushState({velk: true}, '');
    window.addEventListener('popstate', function () {
      history.pushState({velk: true}, '');
      ['keydown', 'keyup'].forEach(function (type) {
        window.dispatchEvent(new KeyboardEvent(type, {key: 'Escape', code: 'Escape', keyCode: 27, which: 27, bubbles: true}));
      });
    });
  });
}
