// What the page's tests share: velk-server on 127.0.0.1 serving the page, Debian's Chromium driven
// by puppeteer-core with its networking kept to this machine, and runs of the native game.
'use strict';
const {spawn, execFileSync} = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const puppeteer = require('puppeteer-core');

const root = path.resolve(__dirname, '..', '..');
const paths = {
  page: process.env.VELK_WEB_PAGE || path.join(root, 'build-web', 'game'),
  velk: process.env.VELK_BINARY || path.join(root, 'build', 'velk'),
  server: process.env.VELK_SERVER_BINARY || path.join(root, 'build', 'velk-server'),
};
// The screenshots the tests take are kept beside the page's build, for a person to look at.
paths.shots = process.env.VELK_WEB_SHOTS || path.join(path.dirname(paths.page), 'web-test', 'screenshots');

function tempDir(name) {
  return fs.mkdtempSync(path.join(os.tmpdir(), `velk-web-${name}-`));
}

// velk-server on a free port of 127.0.0.1, serving the page; stopped by the returned stop().
async function startServer() {
  const dir = tempDir('server');
  const child = spawn(paths.server, ['--listen', '127.0.0.1:0', '--db', `sqlite:${path.join(dir, 'service.db')}`,
    '--web-root', paths.page, '--quiet'], {stdio: ['ignore', 'pipe', 'inherit']});
  const port = await new Promise((resolve, reject) => {
    let out = '';
    const timer = setTimeout(() => reject(new Error('velk-server did not start')), 10000);
    child.stdout.on('data', (chunk) => {
      out += chunk;
      const m = /listening on 127\.0\.0\.1:(\d+)/.exec(out);
      if (m) { clearTimeout(timer); resolve(Number(m[1])); }
    });
    child.on('exit', (code) => { clearTimeout(timer); reject(new Error(`velk-server exited with ${code}`)); });
  });
  const origin = `http://127.0.0.1:${port}`;
  return {
    origin,
    async stop() {
      child.kill('SIGTERM');
      await new Promise((resolve) => (child.exitCode !== null ? resolve() : child.on('exit', resolve)));
      fs.rmSync(dir, {recursive: true, force: true});
    },
  };
}

function findChromium() {
  if (process.env.CHROMIUM) return process.env.CHROMIUM;
  for (const dir of (process.env.PATH || '').split(':')) {
    for (const name of ['chromium', 'chromium-browser']) {
      const p = path.join(dir, name);
      if (fs.existsSync(p)) return p;
    }
  }
  throw new Error('chromium was not found on PATH (set CHROMIUM)');
}

// A fresh browser profile each time; nothing but 127.0.0.1 is ever reached.
async function startBrowser() {
  const profile = tempDir('profile');
  const args = ['--headless=new', '--enable-unsafe-swiftshader', '--disable-background-networking',
    '--disable-component-update', '--disable-sync', '--no-first-run', '--disable-quic',
    '--disable-default-apps', '--disable-extensions', `--user-data-dir=${profile}`,
    // No name resolves but 127.0.0.1's, so nothing the page asks for can leave the machine.
    '--host-resolver-rules=MAP * ~NOTFOUND, EXCLUDE 127.0.0.1'];
  if (process.getuid && process.getuid() === 0) args.push('--no-sandbox');
  const browser = await puppeteer.launch({executablePath: findChromium(), headless: true, args,
    ignoreDefaultArgs: ['--disable-extensions'], protocolTimeout: 300000});
  return {
    browser,
    async stop() {
      await browser.close();
      fs.rmSync(profile, {recursive: true, force: true});
    },
  };
}

// Opens the page with the game's arguments and files given as a harness does, and collects what
// the page prints.
async function openGame(browser, origin, {args, files, viewport} = {}) {
  const page = await browser.newPage();
  if (viewport) await page.setViewport(viewport);
  const log = [];
  page.on('console', (m) => log.push(m.text()));
  page.on('pageerror', (e) => log.push(`page error: ${e.message}`));
  await page.evaluateOnNewDocument((a, f) => {
    if (a) globalThis.velkArguments = a;
    if (f) globalThis.velkFiles = f;
  }, args || null, files || null);
  await page.goto(`${origin}/`, {waitUntil: 'load'});
  return {page, log};
}

// Reloads an open game's tab with new arguments; what the page printed starts again.
async function reloadGame(game, {args, files} = {}) {
  await game.page.evaluateOnNewDocument((a, f) => {
    globalThis.velkArguments = a || undefined;
    globalThis.velkFiles = f || undefined;
  }, args || null, files || null);
  game.log.length = 0;
  await game.page.reload({waitUntil: 'load'});
  return game;
}

async function waitFor(page, fn, timeoutMs, what, ...fnArgs) {
  try {
    await page.waitForFunction(fn, {timeout: timeoutMs, polling: 100}, ...fnArgs);
  } catch (e) {
    throw new Error(`${what}: ${e.message}`);
  }
}

// The exit code once the game's run has ended.
async function waitForExit(page, timeoutMs) {
  await waitFor(page, () => globalThis.Module && Module.exitCode !== undefined, timeoutMs, 'the game did not end');
  return page.evaluate(() => Module.exitCode);
}

function readPageFile(page, file) {
  return page.evaluate((f) => {
    try { return Module.FS.readFile(f, {encoding: 'utf8'}); } catch (e) { return null; }
  }, file);
}

// The native game's output for the same arguments, in a data folder of its own unless dataDir names
// one (the game takes a single --data-dir); with screenshot, its last frame is also kept as a PNG.
function runNative(args, {dataDir, screenshot} = {}) {
  const dir = tempDir('native');
  const dump = path.join(dir, 'dump.json');
  try {
    execFileSync(paths.velk, ['--data-dir', dataDir || path.join(dir, 'data'), ...args, '--dump', dump,
      ...(screenshot ? ['--screenshot', screenshot] : [])],
      {env: {...process.env, SDL_VIDEODRIVER: 'dummy', SDL_AUDIODRIVER: 'dummy'}, stdio: ['ignore', 'ignore', 'pipe']});
    return fs.readFileSync(dump, 'utf8');
  } finally {
    fs.rmSync(dir, {recursive: true, force: true});
  }
}

module.exports = {paths, startServer, startBrowser, openGame, reloadGame, waitFor, waitForExit, readPageFile, runNative};
