// search.html of a site made by sldtool site, opened from file:// in Debian's headless
// Chromium: the time from navigation to the first results (an address with a query), and
// the time of each further query, typed as a whole (the median of five). Run through bench/site_collection.sh.
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..');
const { chromium } = await import(path.join(root, 'tests/web/node_modules/playwright-core/index.mjs'));
const site = path.resolve(process.argv[2]);
const loads = 7;
const queries = ['zebra', 'heron', 'page', 'issue 42', 'the', 'Up, Down', 'nothing like this', 'é', 'lynx', 'magazine'];

const chromiumPath =
  (process.env.PATH || '')
    .split(path.delimiter)
    .map((folder) => path.join(folder, 'chromium'))
    .find((candidate) => path.isAbsolute(candidate) && fs.existsSync(candidate)) || '/usr/bin/chromium';
const asRoot = typeof process.getuid === 'function' && process.getuid() === 0;
const browser = await chromium.launch({ executablePath: chromiumPath, args: asRoot ? ['--no-sandbox'] : [] });
const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

const firsts = [];
for (let i = 0; i < loads; i += 1) {
  const page = await browser.newPage();
  await page.goto(`file://${site}/search.html#q=zebra`);
  await page.waitForFunction(() => performance.getEntriesByName('first-results').length > 0);
  firsts.push(await page.evaluate(() => performance.getEntriesByName('first-results')[0].startTime));
  await page.close();
}

const page = await browser.newPage();
await page.goto(`file://${site}/search.html`);
await page.waitForFunction(() => document.body.dataset.ready === 'true');
const times = {};
for (const folded of [true, false]) {
  await page.setChecked('#ignore-case', folded);
  for (const words of queries) {
    // The whole query at once, as a paste: the search and the list of hits drawn and laid
    // out; the median of five.
    const spent = await page.evaluate((text) => {
      const query = document.getElementById('query');
      const times = [];
      for (let i = 0; i < 5; i += 1) {
        query.value = '';
        query.dispatchEvent(new Event('input', { bubbles: true }));
        const start = performance.now();
        query.value = text;
        query.dispatchEvent(new Event('input', { bubbles: true }));
        document.body.getBoundingClientRect();
        times.push(performance.now() - start);
      }
      return times.sort((a, b) => a - b)[2];
    }, words);
    const items = await page.evaluate(() => Number(document.body.dataset.items));
    times[`${words}${folded ? ' (-i)' : ''}`] = { spent, items };
  }
}
await browser.close();

console.log(`search.html from file://, median of ${loads} loads: first results ${median(firsts).toFixed(0)} ms after navigation (goal: 300 ms)`);
let slowest = 0;
for (const [words, { spent, items }] of Object.entries(times)) {
  slowest = Math.max(slowest, spent);
  console.log(`  "${words}"`.padEnd(28) + `${spent.toFixed(1).padStart(7)} ms  ${items} items`);
}
console.log(`  slowest query ${slowest.toFixed(1)} ms (goal: 50 ms)`);
