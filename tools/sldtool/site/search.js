// The search page of a site that sldtool site made: the words of every magazine matched
// in the browser as `sldtool search` matches them: a fixed string, case folded as it folds
// it (-i), whole words (-w), in the characters code page 437 shows. The index comes as
// scripts (search-index.js, then its parts one after another), which a page opened from a
// folder may read where it may fetch nothing; hits are shown as the parts come in.
'use strict';

(function () {
  const index = window.solmiradaIndex;
  const ROWS = 18;  // items per column: L0-L17, then R0-R17
  const ITEMS = 2 * ROWS;
  const FIRST_SHOWN = 50;  // hits listed at once; "Show more" lists more
  const MORE_SHOWN = 200;

  const form = document.getElementById('search');
  const query = document.getElementById('query');
  const ignoreCase = document.getElementById('ignore-case');
  const wholeWords = document.getElementById('whole-words');
  const summary = document.getElementById('summary');
  const hitList = document.getElementById('hits');
  const moreButton = document.getElementById('more');

  const shown = new Set(index.shown);
  const wordCharacters = new Set(index.word);
  // Any character whose folded case an item can show -> the character that stands for it.
  const folding = new Map(index.fold.map(([c, to]) => [String.fromCodePoint(c), String.fromCodePoint(to)]));
  const foldTable = new Uint16Array(65536);
  for (let c = 0; c < 65536; c += 1) foldTable[c] = c;
  for (const [c, to] of index.fold) if (c < 65536) foldTable[c] = to;

  // The magazines read so far, where each one's items start in its text (one item a
  // line), and its text with the case folded, made as it comes so that no search waits.
  const magazines = [];
  const itemStarts = [];
  const foldedTexts = [];
  const decoder = new TextDecoder('utf-16le');

  window.solmiradaIndexPart = (part) => {
    for (const magazine of part) {
      const starts = [0];
      for (let at = magazine.text.indexOf('\n'); at >= 0; at = magazine.text.indexOf('\n', at + 1)) starts.push(at + 1);
      const units = new Uint16Array(magazine.text.length);
      for (let at = 0; at < units.length; at += 1) units[at] = foldTable[magazine.text.charCodeAt(at)];
      magazines.push(magazine);
      itemStarts.push(starts);
      foldedTexts.push(decoder.decode(units));
    }
  };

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

  // A search's outcome so far: every matching item of the magazines searched, counted.
  function newSearch(words, folded, whole) {
    const needle = needleOf(words, folded);
    return { words, folded, whole, needle, searched: 0, items: 0, magazines: 0, hits: [] };
  }

  // Searches the magazines read since, one hit per item, as sldtool gives one line.
  function searchOn(search) {
    const { needle, folded, whole } = search;
    for (; search.searched < magazines.length; search.searched += 1) {
      const m = search.searched;
      if (needle === null || needle === '') continue;
      const text = folded ? foldedTexts[m] : magazines[m].text;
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
        search.hits.push({ m, item, at: at - starts[item], length: needle.length });
        if (item + 1 >= starts.length) break;
        at = text.indexOf(needle, starts[item + 1]);
      }
      search.items += found;
      if (found > 0) search.magazines += 1;
    }
    return search;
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
    const magazine = magazines[hit.m];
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

  let loaded = false;  // every part of the index has been read
  let current = null;

  function describe(search) {
    if (search.words === '') return '';
    if (search.needle === null) return 'No item can match: the words hold a character that the magazines do not show.';
    const so = loaded ? '' : ' so far';
    if (search.items === 0) return loaded ? 'No item matches.' : 'No item matches so far.';
    const items = search.items === 1 ? '1 item' : `${search.items} items`;
    const inMagazines = search.magazines === 1 ? '1 magazine' : `${search.magazines} magazines`;
    return `${items} in ${inMagazines}${so}.`;
  }

  function showHits(count) {
    const from = hitList.childElementCount;
    const to = Math.min(current.hits.length, from + count);
    hitList.append(...current.hits.slice(from, to).map(hitElement));
    moreButton.hidden = to >= current.hits.length;
  }

  function showSearch() {
    summary.textContent = describe(current);
    if (hitList.childElementCount < FIRST_SHOWN) showHits(FIRST_SHOWN - hitList.childElementCount);
    moreButton.hidden = hitList.childElementCount >= current.hits.length;
    document.body.dataset.items = String(current.items);
    document.body.dataset.magazines = String(current.magazines);
    if (current.words !== '' && (current.items > 0 || loaded) && performance.getEntriesByName('first-results').length === 0) {
      performance.mark('first-results');
    }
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
    current = searchOn(newSearch(query.value, ignoreCase.checked, wholeWords.checked));
    hitList.replaceChildren();
    showSearch();
    keepInAddress(query.value);
  }

  function readParts(next) {
    if (next >= index.parts.length) {
      loaded = true;
      showSearch();
      document.body.dataset.ready = 'true';
      return;
    }
    const script = document.createElement('script');
    script.src = index.parts[next];
    script.onload = () => {
      script.remove();
      searchOn(current);
      showSearch();
      readParts(next + 1);
    };
    script.onerror = () => {
      summary.textContent = `Part of the index is missing (${index.parts[next]}): the site is not whole.`;
      document.body.dataset.ready = 'failed';
    };
    document.head.append(script);
  }

  const fromAddress = new URLSearchParams(location.hash.slice(1));
  query.value = fromAddress.get('q') || '';
  ignoreCase.checked = fromAddress.get('i') !== '0';
  wholeWords.checked = fromAddress.get('w') === '1';
  form.addEventListener('submit', (event) => event.preventDefault());
  form.addEventListener('input', run);
  moreButton.addEventListener('click', () => showHits(MORE_SHOWN));
  run();
  readParts(0);
  // For tests and benchmarks: a search of every magazine read, without the page.
  window.solmiradaSearch = (words, folded, whole) => searchOn(newSearch(words, folded, whole));
})();
