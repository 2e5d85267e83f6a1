// The search page of a site that sldtool site made: the words of every magazine (from
// search-index.js, read as a script so that the page works from a folder too) matched
// in the browser as `sldtool search` matches them: a fixed string, case folded as it
// folds it (-i), whole words (-w), in the characters code page 437 shows.
'use strict';

(function () {
  const index = window.solmiradaIndex;
  const ROWS = 18;            // items per column: L0-L17, then R0-R17
  const ITEMS = 2 * ROWS;
  const MOST_SHOWN = 200;     // hits listed; the rest are counted

  const form = document.getElementById('search');
  const query = document.getElementById('query');
  const ignoreCase = document.getElementById('ignore-case');
  const wholeWords = document.getElementById('whole-words');
  const summary = document.getElementById('summary');
  const hitList = document.getElementById('hits');

  const shown = new Set(index.shown);
  const wordCharacters = new Set(index.word);
  // Any character whose folded case an item can show -> the character that stands for it.
  const folding = new Map(index.fold.map(([c, to]) => [String.fromCodePoint(c), String.fromCodePoint(to)]));
  const foldTable = new Uint16Array(65536);
  for (let c = 0; c < 65536; c += 1) foldTable[c] = c;
  for (const [c, to] of index.fold) if (c < 65536) foldTable[c] = to;

  // Where each magazine's items start in its text (one item a line).
  const itemStarts = index.magazines.map((magazine) => {
    const starts = [0];
    for (let at = magazine.text.indexOf('\n'); at >= 0; at = magazine.text.indexOf('\n', at + 1)) starts.push(at + 1);
    return starts;
  });
  let foldedTexts = null;  // made at the first search that ignores case

  function foldedText(i) {
    if (foldedTexts === null) {
      const decoder = new TextDecoder('utf-16le');
      foldedTexts = index.magazines.map((magazine) => {
        const units = new Uint16Array(magazine.text.length);
        for (let at = 0; at < units.length; at += 1) units[at] = foldTable[magazine.text.charCodeAt(at)];
        return decoder.decode(units);
      });
    }
    return foldedTexts[i];
  }

  // The words as the text they are looked for in, or null when they hold a character no item shows.
  function needleOf(words, folded) {
    let needle = '';
    for (const c of words) {
      const stands = folded ? folding.get(c) : shown.has(c) ? c : undefined;
      if (stands === undefined) return null;
      needle += stands;
    }
    return needle;
  }

  function isWord(text, at) {
    return at >= 0 && at < text.length && wordCharacters.has(text[at]);
  }

  // Every item that matches, counted per magazine; the first MOST_SHOWN listed.
  function search(words, folded, whole) {
    const result = { items: 0, magazines: 0, hits: [], impossible: false };
    const needle = needleOf(words, folded);
    if (needle === null) result.impossible = true;
    if (needle === null || needle === '') return result;
    index.magazines.forEach((magazine, m) => {
      const text = folded ? foldedText(m) : magazine.text;
      const starts = itemStarts[m];
      let item = 0;
      let found = 0;
      for (let at = text.indexOf(needle); at >= 0;) {
        while (item + 1 < starts.length && starts[item + 1] <= at) item += 1;
        if (whole && (isWord(text, at - 1) || isWord(text, at + needle.length))) {
          at = text.indexOf(needle, at + 1);
          continue;
        }
        found += 1;
        if (result.hits.length < MOST_SHOWN) result.hits.push({ m, item, at: at - starts[item], length: needle.length });
        if (item + 1 >= starts.length) break;
        at = text.indexOf(needle, starts[item + 1]);  // one hit per item, as sldtool gives one line
      }
      result.items += found;
      if (found > 0) result.magazines += 1;
    });
    return result;
  }

  // ---- Showing the hits ----

  function pageFile(page) {
    return page === 0 ? 'index.html' : `page-${page}.html`;  // as sldtool export names them
  }

  function link(href, text, className) {
    const a = document.createElement('a');
    a.href = href;
    a.textContent = text;
    if (className) a.className = className;
    return a;
  }

  function hitElement(hit) {
    const magazine = index.magazines[hit.m];
    const code = magazine.items[hit.item];
    const page = Math.floor(code / ITEMS);
    const item = code % ITEMS;
    const starts = itemStarts[hit.m];
    const end = hit.item + 1 < starts.length ? starts[hit.item + 1] - 1 : magazine.text.length;
    const line = magazine.text.slice(starts[hit.item], end);

    const entry = document.createElement('li');
    const where = document.createElement('p');
    where.className = 'where';
    where.append(magazine.pages ? link(`${magazine.slug}/index.html`, magazine.name, 'magazine') : magazine.name);
    if (magazine.folder !== '') where.append(` in ${magazine.folder}`);
    where.append(`, page ${page}, ${item < ROWS ? 'L' : 'R'}${item % ROWS}`);
    const text = document.createElement('p');
    text.className = 'line';
    const mark = document.createElement('mark');
    mark.textContent = line.slice(hit.at, hit.at + hit.length);
    text.append(line.slice(0, hit.at), mark, line.slice(hit.at + hit.length));
    const links = document.createElement('p');
    links.className = 'links';
    if (magazine.pages) links.append(link(`${magazine.slug}/${pageFile(page)}#page-${page}`, 'The page'), ' ');
    if (index.reader && magazine.original) {
      links.append(link(`reader/index.html?dat=../${magazine.slug}/SLD.DAT&page=${page}`, 'Read it in the reader'));
    }
    entry.append(where, text, links);
    return entry;
  }

  function describe(result, words) {
    if (words === '') return '';
    if (result.impossible) return 'No item can match: the words hold a character that the magazines do not show.';
    if (result.items === 0) return 'No item matches.';
    const items = result.items === 1 ? '1 item' : `${result.items} items`;
    const magazines = result.magazines === 1 ? '1 magazine' : `${result.magazines} magazines`;
    const more = result.items > result.hits.length ? `, the first ${result.hits.length} shown` : '';
    return `${items} in ${magazines}${more}.`;
  }

  function keepInAddress(words) {
    const parameters = new URLSearchParams();
    parameters.set('q', words);
    if (!ignoreCase.checked) parameters.set('i', '0');
    if (wholeWords.checked) parameters.set('w', '1');
    try {
      history.replaceState(history.state, '', words === '' ? location.pathname : `#${parameters}`);
    } catch (error) {
      // Some browsers keep the address of a page opened from a file as it is.
    }
  }

  function run() {
    const words = query.value;
    const result = search(words, ignoreCase.checked, wholeWords.checked);
    summary.textContent = describe(result, words);
    hitList.replaceChildren(...result.hits.map(hitElement));
    document.body.dataset.items = String(result.items);
    document.body.dataset.magazines = String(result.magazines);
    keepInAddress(words);
    if (words !== '' && performance.getEntriesByName('first-results').length === 0) performance.mark('first-results');
  }

  const fromAddress = new URLSearchParams(location.hash.slice(1));
  query.value = fromAddress.get('q') || '';
  ignoreCase.checked = fromAddress.get('i') !== '0';
  wholeWords.checked = fromAddress.get('w') === '1';
  form.addEventListener('submit', (event) => event.preventDefault());
  form.addEventListener('input', run);
  run();
  document.body.dataset.ready = 'true';
  // For tests and benchmarks: a search without the page.
  window.solmiradaSearch = search;
})();
