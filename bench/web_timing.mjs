// The web page's figures, from Debian's headless Chromium: the bytes of the reader's wasm
// and scripts, raw and gzipped; the time from navigation to the first graphics frame; the
// CPU of a page idle on the contents page over 5 s (and of the embed before its click); and the real time of two fades against
// their 60 Hz duration, also in a Chromium drawing frames as fast as it can (a monitor far
// faster than 60 Hz). Run through bench/web_timing.sh.
import fs from 'node:fs';
import http from 'node:http';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { gzipSync } from 'node:zlib';

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..');
const { chromium } = await import(path.join(root, 'tests/web/node_modules/playwright-core/index.mjs'));
const site = path.resolve(process.argv[2] || path.join(root, 'build-web/site'));
const loads = 7;
const idleSeconds = 5;

const contentTypes = { '.html': 'text/html', '.js': 'text/javascript', '.css': 'text/css', '.wasm': 'application/wasm' };
const server = http.createServer((request, response) => {
  const name = decodeURIComponent(new URL(request.url, 'http://site').pathname.slice(1)) || 'index.html';
  const file = path.resolve(site, name);
  if (!file.startsWith(site + path.sep) || !fs.existsSync(file)) {
    response.writeHead(404);
    response.end();
    return;
  }
  response.writeHead(200, { 'Content-Type': contentTypes[path.extname(file)] || 'application/octet-stream' });
  response.end(fs.readFileSync(file));
});
await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
const origin = `http://127.0.0.1:${server.address().port}`;
const asRoot = typeof process.getuid === 'function' && process.getuid() === 0;

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
const kb = (bytes) => `${(bytes / 1024).toFixed(1)} KB`;

// ---- Bytes ----
console.log('Bytes (raw, gzip -9):');
let raw = 0;
let zipped = 0;
for (const name of ['solmirada.wasm', 'solmirada.js', 'site.js']) {
  const bytes = fs.readFileSync(path.join(site, name));
  const packed = gzipSync(bytes, { level: 9 }).length;
  raw += bytes.length;
  zipped += packed;
  console.log(`  ${name.padEnd(16)} ${kb(bytes.length).padStart(10)} ${kb(packed).padStart(10)}`);
}
console.log(`  ${'together'.padEnd(16)} ${kb(raw).padStart(10)} ${kb(zipped).padStart(10)}   (goal: 300 KB gzipped)`);

const chromiumPath =
  (process.env.PATH || '')
    .split(path.delimiter)
    .map((folder) => path.join(folder, 'chromium'))
    .find((candidate) => path.isAbsolute(candidate) && fs.existsSync(candidate)) || '/usr/bin/chromium';

async function launch(args = []) {
  return chromium.launch({ executablePath: chromiumPath, args: [...(asRoot ? ['--no-sandbox'] : []), ...args] });
}

async function openSettled(browser, url = '/') {
  const context = await browser.newContext({ viewport: { width: 1400, height: 1100 } });
  const page = await context.newPage();
  await page.goto(origin + url);
  await page.waitForFunction(() => window.solmiradaPage.current()?.settled(500), null, { timeout: 30000 });
  return { context, page };
}

// ---- First graphics frame ----
{
  const browser = await launch();
  const fromNavigation = [];
  const fromLoad = [];
  for (let i = 0; i < loads; ++i) {
    const { context, page } = await openSettled(browser);
    const [frame, load] = await page.evaluate(() => [
      performance.getEntriesByName('first-graphics-frame')[0].startTime,
      performance.getEntriesByType('navigation')[0].loadEventEnd,
    ]);
    fromNavigation.push(frame);
    fromLoad.push(frame - load);
    await context.close();
  }
  console.log(`First graphics frame, median of ${loads} fresh loads:`);
  console.log(`  ${median(fromNavigation).toFixed(0)} ms after navigation began, ${median(fromLoad).toFixed(0)} ms after the load event (goal: 300 ms)`);

  // ---- Idle CPU ----
  // The page's main thread from its own task times; all of Chromium's processes from the
  // browser's counts, in a browser of their own (no Performance domain on), beside a blank page.
  const { context, page } = await openSettled(browser);
  const pageSession = await context.newCDPSession(page);
  await pageSession.send('Performance.enable');
  const taskSeconds = async () =>
    (await pageSession.send('Performance.getMetrics')).metrics.find((metric) => metric.name === 'TaskDuration').value;
  const [task0, time0] = [await taskSeconds(), performance.now()];
  await new Promise((resolve) => setTimeout(resolve, idleSeconds * 1000));
  const [task1, time1] = [await taskSeconds(), performance.now()];
  console.log(`Idle on the contents page for ${idleSeconds} s:`);
  console.log(`  the page's main thread ${(((task1 - task0) / ((time1 - time0) / 1000)) * 100).toFixed(2)}% of a core (goal: 1%)`);
  await context.close();
  await browser.close();

  for (const [what, url] of [['the reader', '/'], ['the embed before a click', '/embed.html'], ['a blank page', null]]) {
    const alone = await launch();
    const context = await alone.newContext({ viewport: { width: 1400, height: 1100 } });
    const page = await context.newPage();
    if (url === null) {
      await page.goto('about:blank');
      await page.waitForTimeout(3000);
    } else {
      await page.goto(origin + url);
      await page.waitForFunction(() => window.solmiradaPage.current()?.settled(500), null, { timeout: 30000 });
    }
    const session = await alone.newBrowserCDPSession();
    const processSeconds = async () =>
      (await session.send('SystemInfo.getProcessInfo')).processInfo.reduce((sum, process) => sum + process.cpuTime, 0);
    const [cpu0, at0] = [await processSeconds(), performance.now()];
    await new Promise((resolve) => setTimeout(resolve, idleSeconds * 1000));
    const [cpu1, at1] = [await processSeconds(), performance.now()];
    console.log(`  all of Chromium's processes with ${what}: ${(((cpu1 - cpu0) / ((at1 - at0) / 1000)) * 100).toFixed(2)}%`);
    await alone.close();
  }
}

// ---- Fade pacing ----
// The retraces of one fade: from the end of the first wait to the end of the last, against
// as many 60 Hz ticks.
async function fadeTiming(page, key) {
  await page.evaluate(() => {
    window.solmiradaPage.current().retraceTimes.length = 0;
  });
  await page.keyboard.press(key);
  await page.waitForFunction(
    () => document.body.dataset.state === 'ended' || window.solmiradaPage.current().settled(500),
    null,
    { timeout: 30000 },
  );
  const times = await page.evaluate(() => window.solmiradaPage.current().retraceTimes.slice());
  const measured = times[times.length - 1] - times[0];
  const expected = ((times.length - 1) * 1000) / 60;
  return `${times.length} retraces in ${measured.toFixed(0)} ms, expected ${expected.toFixed(0)} ms: ${((measured / expected - 1) * 100).toFixed(2)}%`;
}

for (const [what, args] of [
  ['a 60 Hz Chromium', []],
  ['Chromium drawing frames as fast as it can', ['--disable-frame-rate-limit', '--disable-gpu-vsync']],
]) {
  const browser = await launch(args);
  const { page } = await openSettled(browser);
  console.log(`Fades in ${what} (goal: within 3%):`);
  console.log(`  a page turn (Enter):        ${await fadeTiming(page, 'Enter')}`);
  await page.keyboard.press('Escape');  // back to the contents
  await page.waitForFunction(() => window.solmiradaPage.current().settled(500));
  console.log(`  the end (Esc on contents): ${await fadeTiming(page, 'Escape')}`);
  await browser.close();
}
server.close();
