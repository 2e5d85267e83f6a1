// The reader in a browser: the site that scripts/build-web made, in Debian's headless
// Chromium driven by playwright-core, compared step by step with the native headless
// reader of a native build (SOLMIRADA_NATIVE_BUILD, default build-test) on the demo
// magazine and on a small fixture magazine.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import http from 'node:http';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { chromium } from 'playwright-core';
import { decodePng, rgbaToRgb } from './png.mjs';

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
const siteDir = path.resolve(root, process.env.SOLMIRADA_SITE || 'build-web/site');
const nativeBuild = path.resolve(root, process.env.SOLMIRADA_NATIVE_BUILD || 'build-test');
const nativeReader = path.join(nativeBuild, 'shell/solmirada');
const makeFixture = path.join(nativeBuild, 'tests/web/make_web_fixture');
const banner = 'SOLMIRADA Reader v1.0 by Brennock/KVORN';

let work;
let server;
let origin;
let browser;
let demoMagazine;
let fixtureMagazine;
const requests = [];

// ---- The site, served the way any static host would, with the test's files under /test/ ----

const contentTypes = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.css': 'text/css; charset=utf-8',
  '.wasm': 'application/wasm',
  '.png': 'image/png',
  '.webmanifest': 'application/manifest+json',
};

function serve(mounts) {
  return http.createServer((request, response) => {
    const address = new URL(request.url, 'http://site');
    for (const [prefix, folder] of mounts) {
      if (!address.pathname.startsWith(prefix)) continue;
      const name = decodeURIComponent(address.pathname.slice(prefix.length)) || 'index.html';
      const file = path.resolve(folder, name);
      if (file.startsWith(folder + path.sep) && fs.existsSync(file) && fs.statSync(file).isFile()) {
        response.writeHead(200, { 'Content-Type': contentTypes[path.extname(file)] || 'application/octet-stream' });
        response.end(fs.readFileSync(file));
        return;
      }
      break;
    }
    response.writeHead(404, { 'Content-Type': 'text/plain' });
    response.end('not found');
  });
}

function findChromium() {
  for (const folder of (process.env.PATH || '').split(path.delimiter)) {
    const candidate = path.join(folder, 'chromium');
    if (folder !== '' && fs.existsSync(candidate)) return candidate;
  }
  return '/usr/bin/chromium';
}

before(async () => {
  for (const needed of [path.join(siteDir, 'index.html'), path.join(siteDir, 'SLD.DAT'), nativeReader, makeFixture]) {
    assert.ok(fs.existsSync(needed), `${needed} is missing: run scripts/build-web and build ${nativeBuild}`);
  }
  work = fs.mkdtempSync(path.join(os.tmpdir(), 'solmirada-web-'));
  demoMagazine = path.join(siteDir, 'SLD.DAT');
  fs.mkdirSync(path.join(work, 'fixture'));
  fixtureMagazine = path.join(work, 'fixture', 'SLD.DAT');
  const made = spawnSync(makeFixture, [fixtureMagazine], { encoding: 'utf8' });
  assert.equal(made.status, 0, made.stderr);

  server = serve([['/test/', work], ['/', siteDir]]);
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  origin = `http://127.0.0.1:${server.address().port}`;
  // Root may only run Chromium without its sandbox.
  const asRoot = typeof process.getuid === 'function' && process.getuid() === 0;
  browser = await chromium.launch({ executablePath: findChromium(), args: asRoot ? ['--no-sandbox'] : [] });
});

after(async () => {
  if (browser) await browser.close();
  if (server) server.close();
  if (work) fs.rmSync(work, { recursive: true, force: true });
});

// ---- The native reader: the expected screens and closing screen ----

function nativeRun(magazine, scriptLines, extraArgs = []) {
  const folder = fs.mkdtempSync(path.join(work, 'native-'));
  fs.copyFileSync(magazine, path.join(folder, 'SLD.DAT'));
  fs.writeFileSync(path.join(folder, 'script.txt'), `${scriptLines.join('\n')}\n`);
  const result = spawnSync(nativeReader, ['--headless', '--console', 'text', '--script', 'script.txt', ...extraArgs], {
    cwd: folder,
    encoding: 'utf8',
    timeout: 60000,
  });
  assert.equal(result.status, 0, `native reader: ${result.stderr}`);
  const [firstLine, ...rest] = result.stdout.split('\n');
  assert.equal(firstLine, banner);
  return {
    status: result.status,
    closingScreen: rest.join('\n'),  // the PC's screen at the end: the banner went with graphics mode
    shot: (name) => decodePng(fs.readFileSync(path.join(folder, name))).rgb,
  };
}

// A live run's steps, each the same input given to the page and written as a script line.
function scriptOf(steps) {
  const lines = [];
  for (const step of steps) lines.push(...step.script, `shot ${step.name.replace(/\W+/g, '-')}.png`);
  return lines;
}

// ---- The page ----

async function openPage(
  url,
  { viewport = { width: 1400, height: 1100 }, allowedErrors = null, hasTouch = false, isMobile = false, deviceScaleFactor = 1 } = {},
) {
  const context = await browser.newContext({ viewport, deviceScaleFactor, acceptDownloads: true, hasTouch, isMobile });
  await context.addInitScript(() => {
    // Everything the text console showed, in order.
    window.consoleTexts = [];
    document.addEventListener('DOMContentLoaded', () => {
      const element = document.getElementById('console');
      if (!element) return;  // a page of an exported magazine has no console
      new MutationObserver(() => window.consoleTexts.push(element.textContent)).observe(element, {
        childList: true,
        subtree: true,
        characterData: true,
      });
    });
  });
  const page = await context.newPage();
  const problems = [];
  page.on('console', (message) => {
    if (message.type() === 'error' && !(allowedErrors && allowedErrors.test(message.text()))) {
      problems.push(message.text());
    }
  });
  page.on('pageerror', (error) => problems.push(error.message));
  page.on('request', (request) => requests.push(request.url()));
  await page.goto(url.startsWith('file:') ? url : origin + url);
  return {
    page,
    close: async () => {
      await context.close();
      assert.deepEqual(problems, [], 'errors in the page console');
    },
  };
}

async function waitForState(page, state) {
  await page.waitForFunction((wanted) => document.body.dataset.state === wanted, state, { timeout: 30000 });
}

// The reader waits for input with nothing queued and nothing drawn for a while.
async function settled(page) {
  await page.waitForFunction(
    () => {
      const run = window.solmiradaPage.current();
      return run !== null && document.body.dataset.state === 'running' && run.settled(250);
    },
    null,
    { timeout: 30000, polling: 50 },
  );
}

async function canvasRgb(page) {
  const base64 = await page.evaluate(() => {
    const data = document.getElementById('screen').getContext('2d').getImageData(0, 0, 640, 480).data;
    let text = '';
    for (let i = 0; i < data.length; i += 0x8000) text += String.fromCharCode.apply(null, data.subarray(i, i + 0x8000));
    return btoa(text);
  });
  return rgbaToRgb(Buffer.from(base64, 'base64'));
}

// With SOLMIRADA_WEB_TEST_OUTPUT set, a picture that differs is kept there with its expected one.
function keepPictures(what, actual, expected) {
  const folder = process.env.SOLMIRADA_WEB_TEST_OUTPUT;
  if (!folder) return;
  fs.mkdirSync(folder, { recursive: true });
  const stem = path.join(folder, what.replace(/\W+/g, '-'));
  for (const [suffix, rgb] of [['page', actual], ['native', expected]]) {
    fs.writeFileSync(`${stem}-${suffix}.ppm`, Buffer.concat([Buffer.from('P6 640 480 255\n'), rgb]));
  }
}

function assertSamePixels(actual, expected, what) {
  assert.equal(actual.length, expected.length, `${what}: not a 640x480 picture`);
  if (actual.equals(expected)) return;
  keepPictures(what, actual, expected);
  let differing = 0;
  let first = -1;
  for (let i = 0; i < actual.length; i += 3) {
    if (actual[i] !== expected[i] || actual[i + 1] !== expected[i + 1] || actual[i + 2] !== expected[i + 2]) {
      differing += 1;
      if (first < 0) first = i / 3;
    }
  }
  const x = first % 640;
  const y = Math.floor(first / 640);
  const rgb = (bytes) => Array.from(bytes.subarray(first * 3, first * 3 + 3)).join(',');
  assert.fail(`${what}: ${differing} pixels differ, the first at (${x}, ${y}): ${rgb(actual)} instead of ${rgb(expected)}`);
}

async function expectCanvas(page, expected, what) {
  await settled(page);
  assert.equal(await page.locator('#screen').isVisible(), true, `${what}: the canvas is not shown`);
  assertSamePixels(await canvasRgb(page), expected, what);
}

// Where screen pixel (x, y) is on the page, wherever and however large the canvas is.
async function pagePoint(page, x, y) {
  const box = await page.locator('#screen').boundingBox();
  return [box.x + ((x + 0.5) * box.width) / 640, box.y + ((y + 0.5) * box.height) / 480];
}

async function clickAt(page, x, y, button = 'left') {
  const [pageX, pageY] = await pagePoint(page, x, y);
  await page.mouse.click(pageX, pageY, { button });
}

async function tapAt(page, x, y) {
  const [pageX, pageY] = await pagePoint(page, x, y);
  await page.touchscreen.tap(pageX, pageY);
}

async function press(page, ...keys) {
  for (const key of keys) {
    await page.keyboard.press(key);
    await settled(page);
  }
}

async function consoleRows(page) {
  const text = await page.locator('#console').textContent();
  return text.split('\n').map((row) => row.replace(/ +$/, '')).join('\n');
}

async function scale(page) {
  const box = await page.locator('#screen').boundingBox();
  return [box.width / 640, box.height / 480];
}

// Runs `steps` live on the page and in one native script, comparing the canvas after each.
async function compareLiveRun(page, magazine, steps, finish, what) {
  const expected = nativeRun(magazine, [...scriptOf(steps), ...finish.script]);
  for (const step of steps) {
    await step.act(page);
    await expectCanvas(page, expected.shot(`${step.name.replace(/\W+/g, '-')}.png`), `${what}, ${step.name}`);
  }
  await finish.act(page);
  await waitForState(page, 'ended');
  assert.equal(await page.evaluate(() => document.body.dataset.status), String(expected.status));
  assert.equal(await page.locator('#console').isVisible(), true);
  assert.equal(await consoleRows(page), expected.closingScreen, `${what}: the closing screen`);
}

// ---- The tests ----

const demoSteps = [
  { name: 'start', script: [], act: async () => {} },
  {
    name: 'after keys',
    script: ['key down', 'key enter', 'key right'],
    act: (page) => press(page, 'ArrowDown', 'Enter', 'ArrowRight'),
  },
  {
    name: 'after clicks',
    script: ['key esc', 'click 100 220'],
    act: async (page) => {
      await press(page, 'Escape');
      await clickAt(page, 100, 220);
    },
  },
  { name: 'picture page', script: ['click 100 236'], act: (page) => clickAt(page, 100, 236) },
];

test('the demo magazine, read with keys and clicks at 2x, is the native reader pixel for pixel', async () => {
  const { page, close } = await openPage('/');
  await waitForState(page, 'running');
  assert.deepEqual(await scale(page), [2, 2]);
  await compareLiveRun(
    page,
    demoMagazine,
    demoSteps,
    { script: ['char space', 'key esc', 'key esc'], act: (page) => press(page, ' ', 'Escape').then(() => page.keyboard.press('Escape')) },
    'demo',
  );
  // The text console showed the banner before the graphics screen took over.
  const shown = await page.evaluate(() => window.consoleTexts);
  assert.ok(shown.some((text) => text.startsWith(banner)), 'the banner was never shown');

  // Reading again starts where a fresh run starts.
  await page.click('#restart');
  await waitForState(page, 'running');
  const start = nativeRun(demoMagazine, ['shot start.png']).shot('start.png');
  await expectCanvas(page, start, 'demo read again');

  // The Screenshot button saves what the canvas shows.
  const [download] = await Promise.all([page.waitForEvent('download'), page.click('#shot')]);
  assert.equal(download.suggestedFilename(), 'solmirada-0001.png');
  const file = path.join(work, 'button-shot.png');
  await download.saveAs(file);
  assertSamePixels(decodePng(fs.readFileSync(file)).rgb, start, 'the Screenshot button');
  await close();
});

test('the fixture magazine via ?dat= at 3x: keys, clicks, a right click, a tap on a picture link, its closing screen', async () => {
  const { page, close } = await openPage('/?dat=test/fixture/SLD.DAT', {
    viewport: { width: 2000, height: 1560 },
    hasTouch: true,
  });
  await waitForState(page, 'running');
  assert.deepEqual(await scale(page), [3, 3]);
  const steps = [
    {
      name: 'start',
      script: [],
      act: async (page) => {
        // Alt+Enter is the page's: fullscreen and back, and no Enter for the reader.
        await settled(page);
        for (const wanted of ['pc', null]) {
          await page.keyboard.press('Alt+Enter');
          await page.waitForFunction((id) => (document.fullscreenElement?.id ?? null) === id, wanted);
        }
      },
    },
    { name: 'after keys', script: ['key enter', 'key right'], act: (page) => press(page, 'Enter', 'ArrowRight') },
    {
      name: 'after a click',
      script: ['key left', 'key left', 'click 400 140'],
      act: async (page) => {
        await press(page, 'ArrowLeft', 'ArrowLeft');
        await clickAt(page, 400, 140);
      },
    },
    {
      name: 'after a right click',
      script: ['move 400 140', 'press right', 'release right'],
      act: (page) => clickAt(page, 400, 140, 'right'),
    },
    { name: 'picture page', script: ['click 50 156'], act: (page) => tapAt(page, 50, 156) },
  ];
  const finish = {
    script: ['key esc', 'key esc', 'key esc'],
    act: async (page) => {
      for (let i = 0; i < 3 && (await page.evaluate(() => document.body.dataset.state)) === 'running'; ++i) {
        await page.keyboard.press('Escape');
        await page.waitForTimeout(100);
        await page.waitForFunction(() => document.body.dataset.state === 'ended' || window.solmiradaPage.current().settled(250));
      }
    },
  };
  await compareLiveRun(page, fixtureMagazine, steps, finish, 'fixture');
  await close();
});

test('a hidden page pauses in the middle of a fade and goes on from there once shown', async () => {
  const { page, close } = await openPage('/');
  // Headless Chromium never hides a page, so the page is told it is hidden, as a browser would.
  await page.evaluate(() => {
    window.testHidden = false;
    Object.defineProperty(document, 'hidden', { configurable: true, get: () => window.testHidden });
  });
  await settled(page);
  const retraces = () => page.evaluate(() => window.solmiradaPage.current().retraceTimes.length);
  // The same page turn, once seen through and once hidden halfway.
  let before = await retraces();
  await press(page, 'Enter');
  const pageTurn = (await retraces()) - before;
  await press(page, 'Escape');

  before = await retraces();
  await page.keyboard.press('Enter');
  await page.waitForFunction((count) => window.solmiradaPage.current().retraceTimes.length >= count + 10, before);
  await page.evaluate(() => {
    window.testHidden = true;
    document.dispatchEvent(new Event('visibilitychange'));
  });
  const hiddenAt = await retraces();
  await page.waitForTimeout(600);
  assert.ok((await retraces()) - hiddenAt <= 1, 'the fade went on while the page was hidden');
  await page.evaluate(() => {
    window.testHidden = false;
    document.dispatchEvent(new Event('visibilitychange'));
  });
  await expectCanvas(page, nativeRun(demoMagazine, ['key enter', 'shot page.png']).shot('page.png'), 'shown again');
  assert.equal((await retraces()) - before, pageTurn, 'the hidden page turn lost or repeated retraces');
  await close();
});

test('?script= plays an input script; its shots are PNG downloads equal to the native shots', async () => {
  const script = ['shot one.png', 'key down', 'key down', 'key enter', 'shot two.png', 'click 100 236', 'shot three.png', 'key esc', 'key esc'];
  fs.writeFileSync(path.join(work, 'demo-script.txt'), `${script.join('\n')}\n`);
  const expected = nativeRun(demoMagazine, script);

  const { page, close } = await openPage('/?script=test/demo-script.txt');
  const saved = [];
  page.on('download', (download) => {
    const file = path.join(work, `download-${download.suggestedFilename()}`);
    saved.push(download.saveAs(file).then(() => [download.suggestedFilename(), file]));
  });
  await waitForState(page, 'ended');
  assert.equal(await page.evaluate(() => document.body.dataset.status), '0');
  assert.equal(await consoleRows(page), expected.closingScreen);
  const files = new Map(await Promise.all(saved));
  assert.deepEqual([...files.keys()].sort(), ['one.png', 'three.png', 'two.png']);
  for (const name of files.keys()) {
    assertSamePixels(decodePng(fs.readFileSync(files.get(name))).rgb, expected.shot(name), `download ${name}`);
  }
  await close();
});

test('the file picker and a dropped file each start a fresh run on that magazine', async () => {
  const { page, close } = await openPage('/');
  await settled(page);
  await page.setInputFiles('#open', fixtureMagazine);
  await expectCanvas(page, nativeRun(fixtureMagazine, ['shot start.png']).shot('start.png'), 'picked fixture');

  const bytes = fs.readFileSync(demoMagazine).toString('base64');
  await page.evaluate((base64) => {
    const data = Uint8Array.from(atob(base64), (c) => c.charCodeAt(0));
    const transfer = new DataTransfer();
    transfer.items.add(new File([data], 'SLD.DAT'));
    document.getElementById('pc').dispatchEvent(new DragEvent('drop', { dataTransfer: transfer, bubbles: true, cancelable: true }));
  }, bytes);
  await waitForState(page, 'running');
  await expectCanvas(page, nativeRun(demoMagazine, ['shot start.png']).shot('start.png'), 'dropped demo');
  await close();
});

test('a magazine URL that cannot be read gives one clear line, and no other origin is asked', async () => {
  const cases = [
    { url: '/?dat=missing/SLD.DAT', line: /^Cannot read the magazine missing\/SLD\.DAT: 404\b/, allowedErrors: /Failed to load resource/ },
    { url: '/?dat=http://127.0.0.2:9/SLD.DAT', line: /^Cannot read the magazine http:\/\/127\.0\.0\.2:9\/SLD\.DAT: it is not on this site$/ },
  ];
  for (const { url, line, allowedErrors } of cases) {
    const { page, close } = await openPage(url, { allowedErrors });
    await waitForState(page, 'ended');
    assert.equal(await page.evaluate(() => document.body.dataset.status), '1');
    const rows = (await consoleRows(page)).split('\n').filter((row) => row !== '');
    assert.equal(rows.length, 1, `${url}: ${rows.join(' | ')}`);
    assert.match(rows[0], line);
    assert.equal(await page.locator('#console').isVisible(), true);
    await close();
  }
});

test('a magazine exported by sldtool opens page by page with no error in the console and every picture shown', async () => {
  const sldtool = path.join(nativeBuild, 'tools/sldtool/sldtool');
  const exported = path.join(work, 'export');
  const made = spawnSync(sldtool, ['export', demoMagazine, '-o', exported, '--images'], { encoding: 'utf8' });
  assert.equal(made.status, 0, made.stderr);
  const names = fs.readdirSync(exported).filter((name) => name.endsWith('.html'));
  assert.ok(names.includes('index.html') && names.includes('closing.html'), names.join(' '));
  for (const name of names) {
    const { page, close } = await openPage(`/test/export/${name}`, { viewport: { width: 1000, height: 800 } });
    await page.waitForLoadState('load');
    const unshown = await page.evaluate(() =>
      [...document.images].filter((image) => !image.complete || image.naturalWidth === 0).map((image) => image.src));
    assert.deepEqual(unshown, [], name);
    assert.equal(await page.evaluate(() => document.scripts.length), 0, name);
    await close();
  }
});

// ---- Page addresses and a collection as one site (sldtool site) ----

const sldtoolProgram = path.join(nativeBuild, 'tools/sldtool/sldtool');

function sldtool(args, cwd = work) {
  const result = spawnSync(sldtoolProgram, args, { cwd, encoding: 'utf8' });
  return result;
}

// The demo with words of our own on its last page: code page 437 letters in both cases.
function wordsMagazine(file) {
  const sources = path.join(work, 'words-src');
  assert.equal(sldtool(['unpack', demoMagazine, '-o', sources]).status, 0);
  const pageFile = path.join(sources, 'pages', 'page-011.txt');
  const lines = {
    L14: 'Café ░ OWLS, owls and an owl', R14: 'ÉCOLE de CAFÉ', L15: 'ΣIGMA σigma µ', R15: 'owl_ish owlish',
  };
  let text = fs.readFileSync(pageFile, 'utf8');
  for (const [item, words] of Object.entries(lines)) text = text.replace(new RegExp(`^${item} .*$`, 'm'), `${item}  -  "${words}"`);
  fs.writeFileSync(pageFile, text);
  const packed = sldtool(['pack', sources, '-o', file]);
  assert.equal(packed.status, 0, packed.stderr);
}

let siteCollection = null;

// A collection with names a browser must be careful with, made into a site with the web
// reader beside it; built once, for the tests below.
function collectionSite() {
  if (siteCollection !== null) return siteCollection;
  const collection = path.join(work, 'coll');
  for (const folder of ['issues', 'more issues']) fs.mkdirSync(path.join(collection, folder), { recursive: true });
  fs.copyFileSync(demoMagazine, path.join(collection, 'issues', 'Demo <1> & "#?%".dat'));
  fs.copyFileSync(fixtureMagazine, path.join(collection, 'more issues', 'fixture é.dat'));
  wordsMagazine(path.join(collection, 'more issues', 'WORDS.DAT'));
  const made = sldtool(['site', '-o', 'site', '--reader', siteDir, 'coll']);
  assert.equal(made.status, 0, made.stderr);
  siteCollection = { collection, site: path.join(work, 'site'), magazines: 3 };
  return siteCollection;
}

async function loadedImages(page) {
  return page.evaluate(() => [...document.images].map((image) => image.complete && image.naturalWidth > 0));
}

test('the shelf of a site opens from file://, every card with its picture, and its links lead to files', async () => {
  const { site, magazines } = collectionSite();
  const { page, close } = await openPage(`file://${site}/index.html`);
  await page.waitForLoadState('load');
  assert.equal(await page.locator('article.card').count(), magazines);
  assert.deepEqual(await loadedImages(page), Array(magazines).fill(true));
  // A card's link to its pages opens them, with their pictures, from the folder too.
  await page.locator('article.card a', { hasText: 'Its pages' }).first().click();
  await page.waitForLoadState('load');
  assert.match(page.url(), /\/index\.html$/);
  assert.equal(await page.locator('main#page-0').count(), 1);
  await close();
});

// What `sldtool search` finds, as FOLDER/NAME:PAGE:ITEM for each item.
function nativeHits(args) {
  const result = sldtool(['search', ...args, 'coll']);
  assert.ok(result.status === 0 || result.status === 1, result.stderr);
  return result.stdout.split('\n').filter((line) => line !== '').map((line) => line.split(':').slice(0, 3).join(':'));
}

test('search.html from file:// finds what sldtool search finds, with the same counts', async () => {
  const { site } = collectionSite();
  const queries = [
    { words: 'owl', i: false, w: false }, { words: 'owl', i: false, w: true }, { words: 'café', i: true, w: false },
    { words: 'CAFÉ', i: true, w: true }, { words: 'σ', i: true, w: false }, { words: 'σ', i: false, w: false },
    { words: '░ owls', i: false, w: false }, { words: 'owlish', i: true, w: true }, { words: 'µ', i: true, w: false },
    { words: 'the', i: true, w: false }, { words: '€', i: true, w: false }, { words: 'page', i: false, w: true },
  ];
  const { page, close } = await openPage(`file://${site}/search.html`);
  await page.waitForFunction(() => document.body.dataset.ready === 'true');
  for (const { words, i, w } of queries) {
    const expected = nativeHits([...(i ? ['-i'] : []), ...(w ? ['-w'] : []), '--', words]);
    await page.setChecked('#ignore-case', i);
    await page.setChecked('#whole-words', w);
    await page.fill('#query', words);
    const what = `"${words}"${i ? ' -i' : ''}${w ? ' -w' : ''}`;
    assert.equal(await page.evaluate(() => Number(document.body.dataset.items)), expected.length, what);
    while (await page.locator('#more').isVisible()) await page.click('#more');
    // "NAME in FOLDER, page N, ITEM" as sldtool names the same item.
    const hits = (await page.locator('#hits li .where').allTextContents()).map((where) => {
      const [, name, folder, number, item] = where.match(/^(.*) in (.*), page (\d+), ([LR]\d+)$/);
      return `${folder}/${name}:${number}:${item}`;
    });
    assert.deepEqual(hits, expected, what);
  }
  // An index in several parts, read one after another, finds the same.
  const many = path.join(work, 'many');
  fs.mkdirSync(path.join(many, 'coll'), { recursive: true });
  for (let i = 0; i < 45; i += 1) fs.copyFileSync(fixtureMagazine, path.join(many, 'coll', `copy-${String(i).padStart(2, '0')}.dat`));
  fs.copyFileSync(path.join(work, 'coll', 'more issues', 'WORDS.DAT'), path.join(many, 'coll', 'words.dat'));
  const madeMany = sldtool(['site', '-o', 'site', 'coll'], many);
  assert.equal(madeMany.status, 0, madeMany.stderr);
  assert.ok(fs.existsSync(path.join(many, 'site', 'search-index-3.js')), 'the index is in one part');
  const parts = await openPage(`file://${many}/site/search.html#q=of&w=1`);
  await parts.page.waitForFunction(() => document.body.dataset.ready === 'true');
  const expectedMany = sldtool(['search', '-i', '-w', 'of', 'coll'], many).stdout.split('\n').filter((line) => line !== '');
  assert.equal(await parts.page.evaluate(() => Number(document.body.dataset.items)), expectedMany.length);
  await parts.close();

  // The address keeps the search, and opening it searches again.
  assert.match(page.url(), /search\.html#q=page&i=0&w=1$/);
  await page.goto(page.url().replace('#q=page', '#q=owl'));
  await page.reload();
  await page.waitForFunction(() => document.body.dataset.ready === 'true');
  assert.equal(await page.evaluate(() => Number(document.body.dataset.items)), nativeHits(['-w', 'owl']).length);
  await close();
});

test("a search hit's reader link shows the page as solmirada --page does, and Esc goes back to the contents", async () => {
  collectionSite();
  const { page, close } = await openPage('/test/site/search.html#q=ÉCOLE');
  await page.waitForFunction(() => document.body.dataset.ready === 'true');
  const href = await page.locator('#hits li a', { hasText: 'Read it in the reader' }).first().getAttribute('href');
  assert.match(href, /^reader\/index\.html\?dat=\.\.\/more-issues-words\/SLD\.DAT&page=11$/);
  await page.goto(`${origin}/test/site/${href}`);
  const words = path.join(work, 'coll', 'more issues', 'WORDS.DAT');
  const expected = nativeRun(words, ['shot page.png', 'key esc', 'shot back.png'], ['--page', '11']);
  await expectCanvas(page, expected.shot('page.png'), 'the page of the hit');
  await press(page, 'Escape');
  await expectCanvas(page, expected.shot('back.png'), 'back at the contents');
  await close();
});

test('walking three pages leaves the third in the address, and opening that address shows it', async () => {
  collectionSite();
  const { page, close } = await openPage('/test/site/reader/index.html?dat=../issues-demo-1/SLD.DAT&page=0');
  await waitForState(page, 'running');
  await settled(page);
  const entries = await page.evaluate(() => history.length);
  const pages = [];
  for (const key of ['Enter', 'ArrowRight', 'ArrowRight']) {
    await press(page, key);
    pages.push(new URL(page.url()).searchParams.get('page'));
  }
  assert.deepEqual(pages, ['1', '2', '3']);
  assert.equal(await page.evaluate(() => history.length), entries, 'the pages made history entries');
  const walked = await canvasRgb(page);
  const address = page.url();
  await close();

  const again = await openPage(address.slice(origin.length));
  await waitForState(again.page, 'running');
  await expectCanvas(again.page, walked, 'the address of the third page');
  assertSamePixels(walked, nativeRun(demoMagazine, ['shot third.png'], ['--page', '3']).shot('third.png'), 'native --page 3');
  await again.close();

  // The page in the hash works as well, and the hash follows the pages.
  const hashed = await openPage('/#page=2');
  await waitForState(hashed.page, 'running');
  await expectCanvas(hashed.page, nativeRun(demoMagazine, ['shot two.png'], ['--page', '2']).shot('two.png'), '#page=2');
  await press(hashed.page, 'ArrowRight');
  assert.match(hashed.page.url(), /\/#page=3$/);
  await hashed.close();
});

test('a page outside the table, or not a page number, gives one clear line', async () => {
  const cases = [
    { url: '/?page=12', line: 'solmirada: page 12 is not in SLD.DAT: its pages are 0 to 11' },
    { url: '/#page=two', line: "solmirada: --page needs a page number from 0 to 32767, not 'two'" },
  ];
  for (const { url, line } of cases) {
    const { page, close } = await openPage(url);
    await waitForState(page, 'ended');
    assert.equal(await page.evaluate(() => document.body.dataset.status), '2');
    const rows = (await consoleRows(page)).split('\n').filter((row) => row !== '');
    assert.deepEqual(rows, [line], url);
    await close();
  }
});

test('no request of any page left its origin', () => {
  assert.ok(requests.length > 0);
  const ownFiles = `file://${work}/`;
  const elsewhere = requests.filter((url) => !url.startsWith(`${origin}/`) && !url.startsWith('blob:') &&
    !url.startsWith('data:') && !url.startsWith(ownFiles));
  assert.deepEqual(elsewhere, []);
});

test('a press and a release queued together with no motion before them are a click, every time', async () => {
  // Whether the reader takes the press at its key test or at its pointer read is up to the
  // page's timing, so the click is tried on a few fresh runs. The pointer starts in the
  // middle of the screen, on a link of the contents.
  const expected = nativeRun(demoMagazine, ['click 319 239', 'shot clicked.png']).shot('clicked.png');
  for (let run = 1; run <= 5; ++run) {
    const { page, close } = await openPage('/');
    await settled(page);
    await page.evaluate(() => {
      const reader = window.solmiradaPage.current();
      reader.queue(4, 1, 1);
      reader.queue(4, 1, 0);
    });
    await expectCanvas(page, expected, `queued click, run ${run}`);
    await close();
  }
});

// The items of page `page` as sldtool text gives them, in the reader's order, trimmed.
function itemsOfPage(magazine, page) {
  const sldtool = path.join(nativeBuild, 'tools/sldtool/sldtool');
  const listed = spawnSync(sldtool, ['text', magazine, String(page)], { encoding: 'utf8' });
  assert.equal(listed.status, 0, listed.stderr);
  const links = new Set([...listed.stdout.split('\n')[0].matchAll(/([LR]\d+) ->/g)].map((match) => match[1]));
  return listed.stdout
    .split('\n')
    .slice(1)
    .filter((line) => /^[LR]\d+ /.test(line) && line.slice(5).trim() !== '')
    .map((line) => ({ text: line.slice(5).trim(), link: links.has(line.split(' ')[0]) }));
}

async function mirrorItems(page) {
  return page.$$eval('#mirror-items li', (rows) =>
    rows.map((row) => ({ text: row.textContent, link: row.querySelector('a') !== null })));
}

async function mirrorSelection(page) {
  return page.$eval('#mirror-items', (list) => list.querySelector('a[aria-current]')?.textContent ?? null);
}

test('the mirror holds the page as sldtool text gives it; its links and the reader keep one selection', async () => {
  const { page, close } = await openPage('/');
  await settled(page);
  const contents = itemsOfPage(demoMagazine, 0);
  assert.deepEqual(await mirrorItems(page), contents);
  const links = contents.filter((item) => item.link).map((item) => item.text);
  assert.equal(await page.locator('#mirror h1').textContent(), `page 1 of 1: ${contents[0].text}`);
  const snapshot = await page.locator('#mirror').ariaSnapshot();
  for (const text of links) assert.ok(snapshot.includes(`link "${text}"`), snapshot);
  assert.notEqual(await page.locator('#screen').getAttribute('aria-label'), null);

  // Down in the reader moves the mirror's selection; focusing a link selects it in the reader.
  assert.equal(await mirrorSelection(page), links[0]);
  await press(page, 'ArrowDown');
  assert.equal(await mirrorSelection(page), links[1]);
  await page.locator('#mirror a', { hasText: links[3] }).focus();
  await settled(page);
  assert.equal(await mirrorSelection(page), links[3]);
  const native = nativeRun(demoMagazine, ['key down', 'key down', 'key down', 'shot selected.png', 'key enter', 'shot followed.png', 'key esc', 'key up', 'key enter', 'shot gallery.png', 'click 100 236', 'key esc', 'shot back.png', 'key esc', 'key esc']);
  await expectCanvas(page, native.shot('selected.png'), 'a link focused in the mirror');

  // Enter on the focused link, and a click on another, do what Enter on them does in the reader.
  await press(page, 'Enter');
  await expectCanvas(page, native.shot('followed.png'), 'Enter on a link of the mirror');
  assert.match(await page.locator('#announce').textContent(), /^page \d+ of \d+/);
  assert.equal(await page.locator('#announce').textContent(), await page.locator('#mirror h1').textContent());
  await press(page, 'Escape');
  // A screen reader activates a link it cannot point at with a click of its own.
  await page.locator('#mirror a', { hasText: links[2] }).evaluate((link) => link.click());
  await expectCanvas(page, native.shot('gallery.png'), 'a click on a link of the mirror');

  // A picture page is told by its number, with a way back.
  await clickAt(page, 100, 236);
  await settled(page);
  assert.match(await page.locator('#announce').textContent(), /^Picture \d+$/);
  await page.locator('#mirror button', { hasText: 'Back' }).evaluate((button) => button.click());
  await expectCanvas(page, native.shot('back.png'), 'back from the picture by the mirror');

  // The closing screen is told in the live region, and the console that shows it is live too.
  await press(page, 'Escape');
  await page.keyboard.press('Escape');
  await waitForState(page, 'ended');
  assert.match(await page.locator('#announce').textContent(), /ended/);
  assert.equal(await page.locator('#console').getAttribute('aria-live'), 'polite');
  await close();
});

test('Tab reaches the mirror links and the bar buttons: the reader never takes it', async () => {
  const { page, close } = await openPage('/');
  await settled(page);
  const seen = [];
  for (let i = 0; i < 12; ++i) {
    await page.keyboard.press('Tab');
    seen.push(await page.evaluate(() => document.activeElement?.id || document.activeElement?.textContent || document.activeElement?.tagName));
  }
  for (const id of ['shot', 'fullscreen']) assert.ok(seen.includes(id), seen.join(', '));
  assert.ok(seen.includes('Inside SLD.DAT'), seen.join(', '));
  await close();
});

// A finger on the canvas from screen pixel `from` to `to`, held `holdMs` before it is lifted.
async function touchGesture(page, from, to, holdMs = 0) {
  const session = await page.context().newCDPSession(page);
  const [fromX, fromY] = await pagePoint(page, ...from);
  const [toX, toY] = await pagePoint(page, ...to);
  await session.send('Input.dispatchTouchEvent', { type: 'touchStart', touchPoints: [{ x: fromX, y: fromY }] });
  for (let step = 1; step <= 5; ++step) {
    const x = fromX + ((toX - fromX) * step) / 5;
    const y = fromY + ((toY - fromY) * step) / 5;
    await session.send('Input.dispatchTouchEvent', { type: 'touchMove', touchPoints: [{ x, y }] });
  }
  if (holdMs > 0) await page.waitForTimeout(holdMs);
  await session.send('Input.dispatchTouchEvent', { type: 'touchEnd', touchPoints: [] });
  await session.detach();
}

test('a phone held upright and then sideways: the screen fits, a tap follows, a swipe turns, a long press goes back', async () => {
  const { page, close } = await openPage('/', {
    viewport: { width: 390, height: 844 },
    deviceScaleFactor: 3,
    isMobile: true,
    hasTouch: true,
  });
  await settled(page);
  const fits = async (width) => {
    const [x] = await scale(page);
    assert.ok(640 * x <= width && 640 * x >= width * 0.8, `the screen is ${640 * x} pixels wide in ${width}`);
  };
  await fits(390);
  const steps = [
    { name: 'tapped', script: ['click 100 189'], act: (page) => tapAt(page, 100, 189) },
    { name: 'swiped left', script: ['key right'], act: (page) => touchGesture(page, [500, 300], [150, 310]) },
    { name: 'swiped right', script: ['key left'], act: (page) => touchGesture(page, [150, 300], [500, 290]) },
    {
      name: 'long press',
      script: ['move 300 300', 'press right', 'release right'],
      act: (page) => touchGesture(page, [300, 300], [300, 300], 700),
    },
  ];
  const expected = nativeRun(demoMagazine, scriptOf(steps));
  for (const step of steps) {
    await step.act(page);
    await expectCanvas(page, expected.shot(`${step.name.replace(/\W+/g, '-')}.png`), `phone, ${step.name}`);
  }
  // Turned sideways: fitted again, the same screen.
  await page.setViewportSize({ width: 844, height: 390 });
  await page.waitForFunction(() => document.getElementById('screen').getBoundingClientRect().height <= 390);
  const [x, y] = await scale(page);
  assert.ok(480 * y <= 390 && 640 * x <= 844, 'the screen does not fit sideways');
  await expectCanvas(page, expected.shot('long-press.png'), 'phone turned');
  await close();
});

test('embed.html in a frame: the first page stands still and asleep until a click, then reads; scrolled out it pauses', async () => {
  fs.writeFileSync(
    path.join(work, 'embedding.html'),
    '<!doctype html><html lang="en"><title>Embedding</title><link rel="icon" href="data:,"><body>' +
      '<iframe id="magazine" title="A magazine" src="/embed.html?dat=test/fixture/SLD.DAT" style="width:700px;height:540px;border:0"></iframe>' +
      '<div style="height:3000px"></div><p id="end">end</p></body></html>',
  );
  const { page, close } = await openPage('/test/embedding.html');
  const frame = page.frame({ url: /embed\.html/ });
  await settled(frame);
  const native = nativeRun(fixtureMagazine, ['shot start.png', 'move 600 400', 'shot woken.png', 'key enter', 'shot entered.png']);
  await expectCanvas(frame, native.shot('start.png'), 'the embed before a click');
  assert.equal(await frame.locator('#bar').isVisible(), false);
  // Asleep with no timer, and keys give the reader nothing until it is clicked.
  const asleep = () => frame.evaluate(() => {
    const run = window.solmiradaPage.current();
    return run.sleeper !== null && run.sleeper.timer === 0 && run.events.length === 0;
  });
  assert.equal(await asleep(), true);
  await frame.locator('#pc').evaluate((element) => element.ownerDocument.defaultView.focus());
  await page.keyboard.press('Enter');
  assert.equal(await asleep(), true, 'a key reached the reader before the click');

  await page.mouse.click(...(await pagePoint(frame, 600, 400)));
  assert.equal(await frame.evaluate(() => document.body.dataset.embed), 'reading');
  await expectCanvas(frame, native.shot('woken.png'), 'the click that wakes the reader is not its own');

  // Scrolled out of view in the middle of the page change, it waits there.
  const retraces = () => frame.evaluate(() => window.solmiradaPage.current().retraceTimes.length);
  const before = await retraces();
  await page.keyboard.press('Enter');
  await frame.waitForFunction((count) => window.solmiradaPage.current().retraceTimes.length >= count + 5, before);
  await page.locator('#end').scrollIntoViewIfNeeded();
  await page.waitForTimeout(300);
  const outOfView = await retraces();
  await page.waitForTimeout(500);
  assert.ok((await retraces()) - outOfView <= 1, 'the page change went on out of view');
  await page.locator('#magazine').scrollIntoViewIfNeeded();
  await expectCanvas(frame, native.shot('entered.png'), 'scrolled back');
  await close();
});

test('after one visit the reader reads its magazine with no network', async () => {
  const { page, close } = await openPage('/');
  await settled(page);
  await page.waitForFunction(() => navigator.serviceWorker.controller !== null, null, { timeout: 30000 });
  assert.equal(await page.evaluate(() => document.querySelector('link[rel=manifest]').href.endsWith('manifest.webmanifest')), true);
  await page.context().setOffline(true);
  await page.reload();
  await expectCanvas(page, nativeRun(demoMagazine, ['shot start.png']).shot('start.png'), 'read offline');
  await close();
});

// axe-core's checks run inside the page (as the page is, with its own rules for scripts).
const axeSource = fs.readFileSync(path.join(root, 'tests/web/node_modules/axe-core/axe.min.js'), 'utf8');

async function accessibilityViolations(page) {
  await page.evaluate(axeSource);
  return page.evaluate(async () => {
    const result = await window.axe.run(document);
    return result.violations.map((violation) => `${violation.id}: ${violation.nodes.map((node) => node.target.join(' ')).join(', ')}`);
  });
}

test('axe-core finds no violation on the reader, the embed, an exported magazine and a site shelf', async () => {
  const exported = path.join(work, 'export-axe');
  const made = spawnSync(path.join(nativeBuild, 'tools/sldtool/sldtool'), ['export', demoMagazine, '-o', exported], { encoding: 'utf8' });
  assert.equal(made.status, 0, made.stderr);
  const { site } = collectionSite();
  for (const [url, ready] of [
    ['/', settled],
    ['/embed.html', settled],
    ['/test/export-axe/index.html', (page) => page.waitForLoadState('load')],
    [`/test/${path.relative(work, site)}/index.html`, (page) => page.waitForLoadState('load')],
  ]) {
    const { page, close } = await openPage(url);
    await ready(page);
    assert.deepEqual(await accessibilityViolations(page), [], url);
    await close();
  }
});
