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

// The CJK faces live beside the page (fonts/cjk/) and come when a text first needs one: the game asks
// with the font's path in its file system, and hears through _velk_font_arrived that it is there.
Module.velkFonts = {};
Module.velkFetchFont = function (file, done) {
  var name = file.substring(file.lastIndexOf('/') + 1);
  if (!/^NotoSansCJK-[a-z-]+\.otf$/.test(name)) return;
  if (Module.velkFonts[name]) return;
  Module.velkFonts[name] = fetch('fonts/cjk/' + name)
    .then(function (r) {
      if (!r.ok) throw new Error('HTTP status ' + r.status);
      return r.arrayBuffer();
    })
    .then(function (bytes) {
      FS.writeFile('/fonts/' + name, new Uint8Array(bytes));
      if (Module._velk_font_arrived) Module._velk_font_arrived();
    })
    .catch(function (e) { console.error('velk: the font ' + name + ' could not be fetched: ' + e); })
    .finally(function () { if (done) done(); });
};

// The face of the browser's language is fetched before the game starts, so that its first texts
// are not drawn without it. A headless run must repeat exactly, whenever a fetch ends: it waits for
// every face.
Module.preRun.push(function () {
  var lang = (typeof navigator !== 'undefined' && navigator.language || '').toLowerCase();
  var face = /^ko/.test(lang) ? 'ko' : /^zh-(tw|hk|mo)|^zh-hant/.test(lang) ? 'zh-tw' : /^zh/.test(lang) ? 'zh-cn' : '';
  var faces = Module.arguments.indexOf('--headless') >= 0 ? ['ko', 'zh-cn', 'zh-tw'] : face ? [face] : [];
  faces.forEach(function (f) {
    var id = 'velk-font-' + f;
    addRunDependency(id);
    Module.velkFetchFont('/fonts/NotoSansCJK-' + f + '.otf', function () { removeRunDependency(id); });
  });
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
