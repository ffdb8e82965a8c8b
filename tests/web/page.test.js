// The web build in headless Chromium: the same game as the desktop's for a seed, a suspended game
// that survives a reload, and a score that reaches velk-server from the page.
'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const h = require('./harness.js');
const {decodePng} = require('./png.js');
const pic = require('./picture.js');

// The local service on both sides, and one player name, since the native one is the user's.
const localGame = ['--player', 'Tester', '--set', 'service.url='];

function gameState(dumpText) {
  const dump = JSON.parse(dumpText);
  return {scene: dump.state.UIManager.m_CurrentScene, step: dump.state.GameManager.m_GameStepCount,
    score: dump.state.GameManager.m_GameScorePoint, frame: dump.frame};
}

test.describe('the page', () => {
  let server;
  let browser;
  test.before(async () => {
    server = await h.startServer();
    browser = await h.startBrowser();
  });
  test.after(async () => {
    if (browser) await browser.stop();
    if (server) await server.stop();
  });

  // Each run in a browser context of its own: its own empty IndexedDB, as on a first visit.
  async function inFreshContext(fn) {
    const context = await browser.browser.createBrowserContext();
    try {
      return await fn(context);
    } finally {
      await context.close();
    }
  }

  test('is served with the isolation headers its threads need', async () => {
    const res = await fetch(`${server.origin}/`);
    assert.equal(res.status, 200);
    assert.equal(res.headers.get('cross-origin-opener-policy'), 'same-origin');
    assert.equal(res.headers.get('cross-origin-embedder-policy'), 'require-corp');
    // The module goes out gzipped to a client that takes it, and is the module once unpacked.
    const wasm = await fetch(`${server.origin}/velk.wasm`, {headers: {'Accept-Encoding': 'gzip'}});
    assert.equal(wasm.headers.get('content-encoding'), 'gzip');
    assert.equal(wasm.headers.get('content-type'), 'application/wasm');
    assert.deepEqual([...new Uint8Array(await wasm.arrayBuffer()).slice(0, 4)], [0x00, 0x61, 0x73, 0x6d]);
    await inFreshContext(async (context) => {
      const {page} = await h.openGame(context, server.origin, {args: ['--headless', '--frames', '1', ...localGame]});
      assert.equal(await h.waitForExit(page, 60000), 0);
      assert.equal(await page.evaluate(() => crossOriginIsolated), true);
    });
  });

  // Seeds and frame counts as a table: each run is played by the bot through input events.
  // Korean: its face is not in the first download but fetched when the first text needs it.
  for (const {seed, frames, lang} of [{seed: 7, frames: 600}, {seed: 11, frames: 1500}, {seed: 5, frames: 900, lang: 'ko'}]) {
    test(`plays seed ${seed} for ${frames} frames${lang ? ` in ${lang}` : ''} to the native build's dump`, async () => {
      const args = ['--headless', '--autoplay', '--seed', String(seed), '--frames', String(frames), ...localGame,
        ...(lang ? ['--lang', lang] : [])];
      const native = h.runNative(args);
      await inFreshContext(async (context) => {
        const {page, log} = await h.openGame(context, server.origin, {args: [...args, '--dump', '/tmp/dump.json']});
        assert.equal(await h.waitForExit(page, 120000), 0, log.join('\n'));
        const web = await h.readPageFile(page, '/tmp/dump.json');
        assert.ok(web, 'the page wrote no dump');
        const state = gameState(web);
        assert.equal(state.scene, 1, 'the bot is playing');
        assert.ok(state.step > 0, 'turns were played');
        assert.equal(web, native);
      });
    });
  }

  // In a window the CJK faces are not fetched before the game starts: only when a text needs one.
  for (const {lang, fetched} of [{lang: 'en', fetched: []}, {lang: 'ko', fetched: ['NotoSansCJK-ko.otf']}]) {
    test(`in a window in ${lang}, fetches ${fetched.length ? fetched.join(', ') : 'no CJK face'}`, async () => {
      await inFreshContext(async (context) => {
        const args = ['--frames', '90', '--lang', lang, ...localGame];
        const {page, log} = await h.openGame(context, server.origin, {args});
        assert.equal(await h.waitForExit(page, 60000), 0, log.join('\n'));
        // The languages' own faces come first in their chains; the others' only for a missing glyph.
        const got = await page.evaluate(() => Object.keys(Module.velkFonts));
        for (const name of fetched) assert.ok(got.includes(name), JSON.stringify(got));
        if (!fetched.length) assert.deepEqual(got, []);
      });
    });
  }

  // In the lobby the back key leaves the game, as on a phone: so a run that would go on for a minute
  // ends at once when the key reaches the game.
  for (const {how, press} of [
    {how: 'the browser going back', press: (page) => page.goBack()},
    {how: 'Escape', press: (page) => page.keyboard.press('Escape')},
  ]) {
    test(`takes ${how} as the back key`, async () => {
      await inFreshContext(async (context) => {
        const {page, log} = await h.openGame(context, server.origin, {args: ['--frames', '3600', ...localGame]});
        await h.waitFor(page, () => globalThis.Module && Module.calledRun, 60000, 'the game did not start');
        await new Promise((resolve) => setTimeout(resolve, 1500));
        assert.equal(await page.evaluate(() => Module.exitCode), undefined, 'still running before the key');
        await press(page);
        assert.equal(await h.waitForExit(page, 15000), 0, log.join('\n'));
        assert.ok(page.url().startsWith(server.origin), 'the page itself stays');
      });
    });
  }

  // A player's touches, in a portrait picture letterboxed in a landscape window: PLAY (centred, at
  // half the height's ~0.51) starts a game, the help's close button lets the board through, and a
  // drag and release plays a turn, which rewrites the suspended game.
  test('plays a turn by touch', async () => {
    await inFreshContext(async (context) => {
      const {page, log} = await h.openGame(context, server.origin, {args: ['--frames', '7200', ...localGame],
        viewport: {width: 1000, height: 700, hasTouch: true}});
      await h.waitFor(page, () => globalThis.Module && Module.calledRun, 60000, 'the game did not start');
      const gameFile = '/idb/velk/gamedata001.bin';
      const stored = () => page.evaluate((f) => {
        try { return Array.from(FS.readFile(f)).join(','); } catch (e) { return null; }
      }, gameFile);
      // The lobby shows after its loading screen: tap until the game has begun.
      let first = null;
      for (let i = 0; i < 30 && first === null; ++i) {
        await page.touchscreen.tap(500, 354);
        await new Promise((resolve) => setTimeout(resolve, 500));
        first = await stored();
      }
      assert.ok(first !== null, `PLAY never started a game\n${log.join('\n')}`);
      await page.touchscreen.tap(633, 136);  // the help's close button
      await new Promise((resolve) => setTimeout(resolve, 500));
      await page.touchscreen.touchStart(500, 450);
      await page.touchscreen.touchMove(470, 380);
      await page.touchscreen.touchMove(430, 300);
      await new Promise((resolve) => setTimeout(resolve, 300));
      await page.touchscreen.touchEnd();
      await h.waitFor(page, (f, before) => {
        try { return Array.from(FS.readFile(f)).join(',') !== before; } catch (e) { return false; }
      }, 30000, 'the turn was not played', gameFile, first);
    });
  });

  test('resumes the suspended game after the tab is reloaded, as the desktop resumes it', async () => {
    const first = ['--headless', '--autoplay', '--seed', '3', '--frames', '900', ...localGame];
    const second = ['--headless', '--seed', '5', '--frames', '60', ...localGame];
    // The native side: two runs on one data folder.
    const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'velk-web-resume-'));
    let native;
    try {
      const dataDir = path.join(dir, 'data');
      h.runNative(first, {dataDir});
      native = h.runNative(second, {dataDir});
    } finally {
      fs.rmSync(dir, {recursive: true, force: true});
    }

    // A context of its own: an empty IndexedDB, kept across the reload.
    await inFreshContext(async (context) => {
      const played = await h.openGame(context, server.origin, {args: [...first, '--dump', '/tmp/before.json']});
      assert.equal(await h.waitForExit(played.page, 120000), 0, played.log.join('\n'));
      const before = gameState(await h.readPageFile(played.page, '/tmp/before.json'));
      assert.equal(before.scene, 1, 'the first run ends mid-game');
      assert.ok(before.step > 0);
      // Every save has reached IndexedDB once no sync is running or waiting.
      await h.waitFor(played.page, () => !Module.velkSync.busy && !Module.velkSync.again, 10000, 'the data was not synced');
      // The same tab, reloaded: only IndexedDB carries the game over.
      const resumed = await h.reloadGame(played, {args: [...second, '--dump', '/tmp/after.json']});
      assert.equal(await h.waitForExit(resumed.page, 120000), 0, resumed.log.join('\n'));
      const web = await h.readPageFile(resumed.page, '/tmp/after.json');
      const after = gameState(web);
      assert.equal(after.scene, 1, 'the reloaded page went straight back into the game');
      // At the turn last saved: the one running when the page went, or the one just before it.
      assert.ok(after.step > 0 && after.step <= before.step, `step ${after.step} after ${before.step}`);
      assert.equal(web, native);
    });
  });

  test("posts the bot's score to the velk-server that served the page", async () => {
    const name = 'WebPlayer';
    await inFreshContext(async (context) => {
      const {page, log} = await h.openGame(context, server.origin,
        {args: ['--headless', '--autoplay', '--seed', '7', '--frames', '3600', '--player', name]});
      assert.equal(await h.waitForExit(page, 180000), 0, log.join('\n'));
      assert.ok(log.some((l) => l.includes(`signed in to ${server.origin}`)), log.join('\n'));
    });

    // Read back through the API as another player would.
    const signUp = await fetch(`${server.origin}/v1/players`, {method: 'POST', headers: {'Content-Type': 'application/json'},
      body: JSON.stringify({name: 'Checker'})});
    assert.equal(signUp.status, 201);
    const {token} = await signUp.json();
    const board = await fetch(`${server.origin}/v1/leaderboards/velk_leaderboard_rank?top=10`,
      {headers: {Authorization: `Bearer ${token}`}});
    assert.equal(board.status, 200);
    const {rows} = await board.json();
    const mine = rows.find((r) => r.name === name);
    assert.ok(mine, JSON.stringify(rows));
    assert.ok(mine.score > 0);
  });

  // Pictures of the canvas as the player sees it, kept in paths.shots: the lobby, and the board once
  // the bot's first volley is home, in a window of the picture's shape, a phone's portrait at three
  // device pixels a point, and that phone turned (letterboxed at the sides). Each must be the game's
  // own drawing, in its place: the canvas's pixels match the window's, the bars are black and the
  // picture fills the rest, it has the colours of the game rather than the page's loading text, and
  // it shows what the native game draws for the same seed.
  test.describe('draws on its canvas', () => {
    const seed = ['--seed', '7', '--ads', 'ok', ...localGame];
    const native = {};
    test.before(() => {
      fs.mkdirSync(h.paths.shots, {recursive: true});
      // The references: the lobby once the launch curtain has gone, and the board after a volley.
      for (const [screen, args] of [['lobby', ['--frames', '150']], ['board', ['--autoplay', '--frames', '300']]]) {
        const file = path.join(h.paths.shots, `native-${screen}.png`);
        const state = gameState(h.runNative(['--headless', ...seed, ...args], {screenshot: file}));
        assert.equal(state.scene, screen === 'lobby' ? 0 : 1);
        if (screen === 'board') assert.ok(state.step >= 2, `the native bot played no volley by frame ${state.frame}`);
        const img = decodePng(fs.readFileSync(file));
        native[screen] = {img, rect: pic.pictureRect(img.width, img.height)};
      }
      native.lobby.coarse = pic.coarse(native.lobby.img, native.lobby.rect);
      native.board.frame = pic.frameLines(native.board.img, native.board.rect);
      // The frame's two rows and its two sides, or nothing below would be compared.
      assert.equal(native.board.frame.rows.length, 2, JSON.stringify(native.board.frame));
      assert.equal(native.board.frame.cols.length, 2, JSON.stringify(native.board.frame));
    });

    // A wait whose failure says what the page printed by then.
    async function waitFor(game, fn, what, ...args) {
      try {
        await h.waitFor(game.page, fn, 60000, what, ...args);
      } catch (e) {
        e.message += `\n${game.log.join('\n')}`;
        throw e;
      }
    }

    // Keeps the window's picture as it is now and checks what every shot shares.
    async function shoot(page, viewport, name) {
      const dpr = viewport.deviceScaleFactor || 1;
      const canvas = await page.evaluate(() => {
        const c = document.getElementById('canvas');
        const r = c.getBoundingClientRect();
        return {x: r.x, y: r.y, w: r.width, h: r.height, pixelsW: c.width, pixelsH: c.height};
      });
      const file = path.join(h.paths.shots, `${name}.png`);
      const png = Buffer.from(await page.screenshot({type: 'png', captureBeyondViewport: false}));
      fs.writeFileSync(file, png);
      const img = decodePng(png);
      // The canvas fills the window with a pixel for each of the screen's.
      assert.deepEqual(canvas, {x: 0, y: 0, w: viewport.width, h: viewport.height,
        pixelsW: Math.round(viewport.width * dpr), pixelsH: Math.round(viewport.height * dpr)}, file);
      assert.deepEqual([img.width, img.height], [canvas.pixelsW, canvas.pixelsH], file);
      // Black bars where the window is wider or taller than the picture, the picture all the rest.
      const rect = pic.pictureRect(img.width, img.height);
      const lit = pic.litBounds(img);
      assert.ok(lit, `${file} is black`);
      for (const [got, want] of [[lit.x, rect.x], [lit.y, rect.y], [lit.x + lit.w, rect.x + rect.w], [lit.y + lit.h, rect.y + rect.h]]) {
        assert.ok(Math.abs(got - want) <= 2, `${file}: the picture is at ${JSON.stringify(lit)}, not at ${JSON.stringify(rect)}`);
      }
      // The page's loading text on black has a couple of hundred colours; the game's pictures thousands.
      const colours = pic.distinctColours(img);
      assert.ok(colours >= 2000, `${file} has ${colours} colours`);
      return {img, rect, file};
    }

    const windows = [
      {name: '450x800', viewport: {width: 450, height: 800}},
      {name: '390x844@3x', viewport: {width: 390, height: 844, deviceScaleFactor: 3}},
      {name: '844x390@3x', viewport: {width: 844, height: 390, deviceScaleFactor: 3}},
    ];
    for (const {name, viewport} of windows) {
      test(`shows the lobby at ${name} as the native game draws it`, async () => {
        await inFreshContext(async (context) => {
          // A dump marks the frame by which the native lobby's curtain has gone.
          const game = await h.openGame(context, server.origin, {viewport,
            args: ['--frames', '36000', '--script', '/tmp/shot.txt', ...seed], files: {'/tmp/shot.txt': '150 dump /tmp/lobby.json\n'}});
          const {page} = game;
          await waitFor(game, () => { try { FS.stat('/tmp/lobby.json'); return true; } catch (e) { return false; } },
            'the lobby was not reached');
          const shot = await shoot(page, viewport, `lobby-${name}`);
          const dump = JSON.parse(await h.readPageFile(page, '/tmp/lobby.json'));
          assert.equal(dump.state.UIManager.m_CurrentScene, 0, 'the lobby is the screen');
          assert.ok(dump.objects.some((o) => o.path === 'UI Root/GameDataLoadEvent' && !o.visible), 'the launch curtain has gone');
          // Cell by cell as the native lobby, but for what moves (the title's glow, the rotating card).
          const agreement = pic.coarseAgreement(pic.coarse(shot.img, shot.rect), native.lobby.coarse);
          assert.ok(agreement >= 0.85, `${shot.file} agrees with the native lobby in ${(agreement * 100).toFixed(0)}% of its cells`);
        });
      });

      test(`shows the board after a volley at ${name} with its frame where the native game has it`, async () => {
        await inFreshContext(async (context) => {
          const game = await h.openGame(context, server.origin, {viewport, args: ['--frames', '36000', '--autoplay', ...seed]});
          const {page} = game;
          // The suspended game is written when the game starts and again when a volley is home.
          const gameFile = '/idb/velk/gamedata001.bin';
          const stored = (f) => { try { return Array.from(FS.readFile(f)).join(','); } catch (e) { return null; } };
          await waitFor(game, stored, 'no game was started', gameFile);
          const first = await page.evaluate(stored, gameFile);
          await waitFor(game, (f, before) => {
            try { return Array.from(FS.readFile(f)).join(',') !== before; } catch (e) { return false; }
          }, 'no volley was played', gameFile, first);
          const shot = await shoot(page, viewport, `board-${name}`);
          const frame = pic.frameLines(shot.img, shot.rect);
          const want = native.board.frame;
          const near = (got, exp) => got.length === exp.length && got.every((v, i) => Math.abs(v - exp[i]) <= 4);
          assert.ok(near(frame.rows, want.rows) && near(frame.cols, want.cols),
            `${shot.file}: the frame is at ${JSON.stringify(frame)}, the native game's at ${JSON.stringify(want)}`);
        });
      });
    }
  });
});
