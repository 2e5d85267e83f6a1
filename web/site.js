// The page around the reader. It reads the magazine (this site's SLD.DAT, ?dat=URL, a
// chosen or dropped file), starts a fresh reader for every run, draws its frames into the
// canvas, shows its text console, and hands it the page's keys and mouse. The reader's
// side of each call is gfx/backends/web.cpp and gfx/backends/web_download.cpp.
'use strict';

(function () {
  const WIDTH = 640;
  const HEIGHT = 480;

  const pc = document.getElementById('pc');
  const canvas = document.getElementById('screen');
  const context = canvas.getContext('2d', { alpha: false });
  const consoleElement = document.getElementById('console');
  const restartButton = document.getElementById('restart');
  const openInput = document.getElementById('open');
  const shotButton = document.getElementById('shot');
  const fullscreenButton = document.getElementById('fullscreen');

  // Input events, numbered as web.cpp reads them. A key goes by its name (KeyboardEvent.key):
  // the reader turns it into the PC's key, and says which names it takes.
  const EVENT_KEY = 1;
  const EVENT_TEXT = 2;
  const EVENT_POINTER = 3;
  const EVENT_BUTTON = 4;
  const EVENT_RELEASE_BUTTONS = 5;

  const MAX_CONSOLE_ROWS = 25;
  const RETRACE_LOG_SIZE = 4096;

  // ---- The text console: what the reader writes in text mode, ANSI colours and all ----

  // ANSI's colour numbers back to the PC's (the table is its own inverse).
  const PC_COLOUR = [0, 4, 2, 6, 1, 5, 3, 7];

  function consoleLine(text) {
    const line = document.createElement('span');
    let foreground = 7;
    let background = 0;
    let blink = false;
    const pattern = /\x1b\[([0-9;]*)m/g;
    let from = 0;
    const addText = (piece) => {
      if (piece === '') return;
      if (foreground === 7 && background === 0 && !blink) {
        line.appendChild(document.createTextNode(piece));
        return;
      }
      const cell = document.createElement('span');
      cell.className = `f${foreground} b${background}` + (blink ? ' blink' : '');
      cell.textContent = piece;
      line.appendChild(cell);
    };
    for (let match; (match = pattern.exec(text)) !== null;) {
      addText(text.slice(from, match.index));
      from = pattern.lastIndex;
      for (const part of match[1].split(';')) {
        const code = Number(part || '0');
        if (code === 0) {
          foreground = 7;
          background = 0;
          blink = false;
        } else if (code === 5) {
          blink = true;
        } else if (code >= 30 && code <= 37) {
          foreground = PC_COLOUR[code - 30];
        } else if (code >= 90 && code <= 97) {
          foreground = PC_COLOUR[code - 90] + 8;
        } else if (code >= 40 && code <= 47) {
          background = PC_COLOUR[code - 40];
        }
      }
    }
    addText(text.slice(from));
    line.appendChild(document.createTextNode('\n'));
    consoleElement.appendChild(line);
    // The PC's screen holds 25 rows; older ones scroll away.
    while (consoleElement.childElementCount > MAX_CONSOLE_ROWS) consoleElement.firstElementChild.remove();
  }

  function clearConsole() {
    consoleElement.textContent = '';
  }

  // ---- What the page shows ----

  function showConsole() {
    consoleElement.hidden = false;
    canvas.hidden = true;
    shotButton.disabled = true;
  }

  function showCanvas() {
    consoleElement.hidden = true;
    canvas.hidden = false;
    shotButton.disabled = false;
  }

  function setState(state, status) {
    document.body.dataset.state = state;
    if (status === undefined) {
      delete document.body.dataset.status;
    } else {
      document.body.dataset.status = String(status);
    }
    restartButton.hidden = state !== 'ended' || lastMagazine === null;
  }

  // The largest whole factor of device pixels that fits; the largest 4:3 size instead when
  // that would leave more than a fifth of the width unused (a phone held upright).
  function fitScreen() {
    const ratio = window.devicePixelRatio || 1;
    const width = pc.clientWidth;
    const height = pc.clientHeight;
    const factor = Math.floor(Math.min((width * ratio) / WIDTH, (height * ratio) / HEIGHT));
    let scale = factor / ratio;
    if (factor < 1 || WIDTH * scale < width * 0.8) scale = Math.min(width / WIDTH, height / HEIGHT);
    canvas.style.width = `${WIDTH * scale}px`;
    canvas.style.height = `${HEIGHT * scale}px`;
  }

  function download(name, blob) {
    const url = URL.createObjectURL(blob);
    const link = document.createElement('a');
    link.href = url;
    link.download = name;
    document.body.appendChild(link);
    link.click();
    link.remove();
    setTimeout(() => URL.revokeObjectURL(url), 60000);
  }

  // The reader goes on only while it can be seen: not in a hidden tab, nor (embedded)
  // scrolled out of view.
  let inView = true;
  const shownWaiters = [];

  function shown() {
    return !document.hidden && inView;
  }

  function whenVisible(then) {
    if (shown()) {
      then();
    } else {
      shownWaiters.push(then);
    }
  }

  function onShownChange() {
    if (shown()) for (const then of shownWaiters.splice(0)) then();
  }
  document.addEventListener('visibilitychange', onShownChange);

  // ---- Embedded: the first page stands still until the reader is clicked or focused ----

  const embedded = document.body.dataset.embed !== undefined;

  function waitingToBeRead() {
    return document.body.dataset.embed === 'waiting';
  }

  if (embedded) {
    const startReading = (event) => {
      if (!waitingToBeRead()) return;
      document.body.dataset.embed = 'reading';
      // The click that wakes the reader is not one of its clicks.
      if (event.type === 'pointerdown') event.stopPropagation();
    };
    pc.addEventListener('pointerdown', startReading, true);
    pc.addEventListener('focus', startReading);
    new IntersectionObserver((entries) => {
      inView = entries[entries.length - 1].isIntersecting;
      onShownChange();
    }).observe(pc);
  }

  // ---- One run of the reader: its own module instance, input queue and sleeps ----

  class Run {
    constructor(live, addressed) {
      this.live = live;  // false: the input comes from a script
      this.addressed = addressed;  // the magazine is the one the page's address names
      this.over = false;
      this.errors = [];  // what the reader wrote to standard error
      this.events = [];
      this.buttons = 0;
      this.sleeper = null;
      this.lastBusyAt = performance.now();
      this.retraceTimes = [];
      this.keyNames = new Set();  // the keys the reader takes, once it has started
      this.items = [];  // the items of the page the reader is telling of
    }

    end() {
      this.over = true;
      if (this.sleeper !== null) clearTimeout(this.sleeper.timer);
      this.sleeper = null;
      this.events = [];
    }

    queue(type, a = 0, b = 0) {
      if (this.over) return;
      const last = this.events[this.events.length - 1];
      if (type === EVENT_POINTER && last !== undefined && last[0] === EVENT_POINTER) {
        last[1] = a;  // only where the mouse is now matters
        last[2] = b;
      } else {
        this.events.push([type, a, b]);
      }
      this.lastBusyAt = performance.now();
      if (this.sleeper !== null && this.sleeper.wakeOnInput) this.sleeper.wake();
    }

    // The reader has been waiting for input, with nothing queued, for `milliseconds`.
    settled(milliseconds) {
      return this.events.length === 0 && performance.now() - this.lastBusyAt >= milliseconds;
    }

    // ---- Called by the reader ----

    present(heap, at, graphics) {
      if (this.over) return;
      this.lastBusyAt = performance.now();
      if (graphics === 0) {
        showConsole();
        return;
      }
      context.putImageData(new ImageData(new Uint8ClampedArray(heap.buffer, at, WIDTH * HEIGHT * 4), WIDTH, HEIGHT), 0, 0);
      if (canvas.hidden) {
        // Setting the graphics mode cleared the text screen.
        clearConsole();
        showCanvas();
        if (performance.getEntriesByName('first-graphics-frame').length === 0) {
          performance.mark('first-graphics-frame');
        }
      }
    }

    nextEvent(heap32, at, heap8, name, capacity) {
      const event = this.events.shift();
      if (event === undefined) return 0;
      if (event[0] === EVENT_KEY) {
        const { written } = new TextEncoder().encodeInto(event[1], heap8.subarray(name, name + capacity));
        heap32[at] = written;
        heap32[at + 1] = 0;
      } else {
        heap32[at] = event[1];
        heap32[at + 1] = event[2];
      }
      return event[0];
    }

    sleep(milliseconds, wakeOnInputFlag, wakeUp) {
      if (this.over) return;  // a run that was left never wakes again
      const wakeOnInput = wakeOnInputFlag !== 0;
      const sleeper = { wakeOnInput, timer: 0, wake: null };
      sleeper.wake = () => {
        if (this.sleeper !== sleeper) return;
        clearTimeout(sleeper.timer);
        this.sleeper = null;
        // A hidden page pauses here and goes on where it was once shown again.
        whenVisible(() => {
          if (this.over) return;
          if (!wakeOnInput) {
            this.lastBusyAt = performance.now();
            this.retraceTimes.push(this.lastBusyAt);
            if (this.retraceTimes.length > RETRACE_LOG_SIZE) this.retraceTimes.shift();
          }
          wakeUp();
        });
      };
      this.sleeper = sleeper;
      if (wakeOnInput && this.events.length > 0) {
        sleeper.wake();
      } else if (milliseconds >= 0) {
        sleeper.timer = setTimeout(sleeper.wake, milliseconds);
      }
    }

    // One item of the page the reader is about to say it shows.
    showItem(item, text, link, x, y) {
      this.items[item] = { text, link, x, y };
    }

    // The page the reader shows now: the address follows it, without a history entry of its
    // own, and the mirror shows its text.
    showLocation(page, pageInChain, chainLength, picture, selection) {
      if (this.over) return;
      showMirror(this, { page, pageInChain, chainLength, picture, selection, items: this.items });
      this.items = [];
      if (!this.addressed) return;
      this.page = page;
      history.replaceState(history.state, '', addressOfPage(page));
    }

    saveFile(name, bytes) {
      if (!this.over) download(name, new Blob([bytes], { type: 'image/png' }));
    }
  }

  // ---- The page's address: ?dat=URL&page=N or #page=N ----

  const PAGE_PARAMETER = /(^[?#]|&)page=[^&]*/;

  // The page the address names, as given (the reader checks it), or null.
  function pageInAddress() {
    const inHash = new URLSearchParams(location.hash.slice(1)).get('page');
    return inHash !== null ? inHash : new URLSearchParams(location.search).get('page');
  }

  // This address with page N in it, where it stood (the hash or the query), or added to the query.
  function addressOfPage(page) {
    const address = new URL(location.href);
    if (PAGE_PARAMETER.test(address.hash)) {
      address.hash = address.hash.replace(PAGE_PARAMETER, `$1page=${page}`);
    } else if (PAGE_PARAMETER.test(address.search)) {
      address.search = address.search.replace(PAGE_PARAMETER, `$1page=${page}`);
    } else {
      address.search = `${address.search}${address.search === '' ? '?' : '&'}page=${page}`;
    }
    return address.href;
  }

  // ---- The mirror: the page's text for screen readers and the keyboard ----

  // Made from what the reader tells of its page (never from pixels): a heading with the
  // page's place and its first words, its items in the reader's order, the link items as
  // links that do what Enter on them does, and the selection kept in step both ways.
  const mirrorHeading = document.getElementById('mirror-heading');
  const mirrorItems = document.getElementById('mirror-items');
  const announcer = document.getElementById('announce');
  let mirrorShown = null;  // the page and picture the mirror shows

  function mirrorLinks() {
    return [...mirrorItems.querySelectorAll('a')];
  }

  // The reader selects the item under its pointer: the mirror moves the pointer there.
  function selectInReader(item) {
    const run = liveRun();
    if (run !== null) run.queue(EVENT_POINTER, item.x, item.y);
  }

  function followInReader(item) {
    const run = liveRun();
    if (run === null) return;
    run.queue(EVENT_POINTER, item.x, item.y);
    run.queue(EVENT_KEY, 'Enter');
  }

  function mirrorLink(item, index) {
    const link = document.createElement('a');
    link.href = addressOfPage(item.link === -1 ? 0 : item.link);
    link.textContent = item.text.trim();
    link.dataset.item = String(index);
    link.addEventListener('focus', () => {
      if (Number(mirrorItems.dataset.selection) !== index + 1) selectInReader(item);
    });
    link.addEventListener('click', (event) => {
      event.preventDefault();
      followInReader(item);
    });
    return link;
  }

  function pictureBack() {
    const button = document.createElement('button');
    button.type = 'button';
    button.textContent = 'Back to the text';
    button.addEventListener('click', () => {
      const run = liveRun();
      if (run !== null) run.queue(EVENT_KEY, 'Escape');
    });
    return button;
  }

  function showMirror(run, shown) {
    const focusInside = mirrorItems.contains(document.activeElement);
    const samePage = mirrorShown !== null && mirrorShown.page === shown.page && mirrorShown.picture === shown.picture;
    if (!samePage) {
      mirrorShown = { page: shown.page, picture: shown.picture };
      mirrorItems.textContent = '';
      let heading;
      if (shown.picture >= 0) {
        heading = `Picture ${shown.picture}`;
        const row = document.createElement('li');
        row.appendChild(pictureBack());
        mirrorItems.appendChild(row);
      } else {
        const place = shown.chainLength > 0 ? `page ${shown.pageInChain} of ${shown.chainLength}` : 'page';
        const first = shown.items.find((item) => item.text.trim() !== '');
        heading = first === undefined ? place : `${place}: ${first.text.trim()}`;
        shown.items.forEach((item, index) => {
          if (item.text.trim() === '') return;
          const row = document.createElement('li');
          row.appendChild(item.link !== 0 ? mirrorLink(item, index) : document.createTextNode(item.text.trim()));
          mirrorItems.appendChild(row);
        });
      }
      mirrorHeading.textContent = heading;
      announcer.textContent = heading;
    }
    mirrorItems.dataset.selection = String(shown.selection);
    const selected = mirrorLinks().find((link) => Number(link.dataset.item) === shown.selection - 1);
    for (const link of mirrorLinks()) {
      if (link === selected) {
        link.setAttribute('aria-current', 'true');
      } else {
        link.removeAttribute('aria-current');
      }
    }
    // The keyboard's place follows the reader's selection while it is in the mirror.
    if ((focusInside || samePage) && selected !== undefined && mirrorItems.contains(document.activeElement)) {
      if (document.activeElement !== selected) selected.focus();
    } else if (focusInside && !samePage) {
      const first = mirrorItems.querySelector('a, button');
      if (first !== null) first.focus();
    }
  }

  function clearMirror(text) {
    mirrorShown = null;
    mirrorItems.textContent = '';
    mirrorHeading.textContent = 'SOLMIRADA';
    if (text !== undefined) announcer.textContent = text;
  }

  // ---- Starting runs ----

  let compiledReader = null;
  let current = null;
  let lastMagazine = null;
  let lastAddressed = false;

  // The reader's code is compiled once and instantiated afresh for every run.
  function compileReader() {
    if (compiledReader === null) {
      compiledReader = WebAssembly.compileStreaming(fetch('solmirada.wasm'))
        .catch(() => fetch('solmirada.wasm').then((response) => response.arrayBuffer()).then(WebAssembly.compile));
    }
    return compiledReader;
  }

  // Only files of this site are read: nothing is asked of any other origin.
  async function fetchFromSite(url) {
    let address;
    try {
      address = new URL(url, location.href);
    } catch (error) {
      throw new Error(`${url}: it is not a URL`);
    }
    if (address.origin !== location.origin) throw new Error(`${url}: it is not on this site`);
    let response;
    try {
      response = await fetch(address, { credentials: 'same-origin' });
    } catch (error) {
      throw new Error(`${url}: ${error.message}`);
    }
    if (!response.ok) throw new Error(`${url}: ${response.status} ${response.statusText}`.trim());
    return new Uint8Array(await response.arrayBuffer());
  }

  function callMain(module, args) {
    const all = ['solmirada', ...args];
    const encoder = new TextEncoder();
    const argv = module._malloc(4 * (all.length + 1));
    all.forEach((arg, i) => {
      const bytes = encoder.encode(`${arg}\0`);
      const at = module._malloc(bytes.length);
      module.HEAPU8.set(bytes, at);
      module.HEAP32[(argv >> 2) + i] = at;
    });
    module.HEAP32[(argv >> 2) + all.length] = 0;
    return module.ccall('main', 'number', ['number', 'number'], [all.length, argv], { async: true });
  }

  // `magazine` and `script` are functions giving promises of their bytes; `script` null:
  // live input; `startPage` the page opened after start-up (as --page), or null;
  // `addressed` whether the magazine is the one the address names, whose address then
  // follows the page shown. Whatever ran before is left where it was, and never goes on.
  async function startRun(magazine, script, { startPage = null, addressed = false } = {}) {
    if (current !== null) current.end();
    const run = new Run(script === null, addressed);
    current = run;
    clearMirror();
    setState('loading');
    clearConsole();
    showConsole();

    let files;
    try {
      files = await Promise.all([
        magazine().catch((error) => Promise.reject(new Error(`Cannot read the magazine ${error.message}`))),
        script === null ? null : script().catch((error) => Promise.reject(new Error(`Cannot read the script ${error.message}`))),
      ]);
    } catch (error) {
      if (run !== current) return;
      run.end();
      consoleLine(error.message);
      setState('ended', 1);
      return;
    }
    if (run !== current) return;
    lastMagazine = files[0];
    lastAddressed = addressed;

    let status;
    try {
      const module = await createSolmirada({
        host: run,
        print: (line) => run.over || consoleLine(line),
        printErr: (line) => run.over || run.errors.push(line),
        instantiateWasm(imports, receive) {
          compileReader()
            .then((compiled) => WebAssembly.instantiate(compiled, imports).then((instance) => receive(instance, compiled)))
            .catch((error) => {
              if (run !== current) return;
              run.end();
              consoleLine(`solmirada: cannot start the reader: ${error.message}`);
              setState('ended', 1);
            });
          return {};
        },
      });
      if (run !== current) return;
      run.keyNames = new Set(module.ccall('web_key_names', 'string', [], []).split(' '));
      module.FS.writeFile('/SLD.DAT', files[0]);
      const args = ['--console', 'ansi'];
      if (files[1] !== null) {
        module.FS.writeFile('/script.txt', files[1]);
        args.push('--script', 'script.txt');
      }
      if (startPage !== null) args.push(`--page=${startPage}`);
      setState('running');
      status = await callMain(module, args);
    } catch (error) {
      if (run !== current) return;
      consoleLine(`solmirada: internal error: ${error && error.message ? error.message : error}`);
      status = 3;
    }
    if (run !== current) return;
    run.end();
    clearMirror('The reading has ended: its closing screen follows.');
    // A command line the reader refuses is the page's, not the visitor's: its reason is
    // shown alone, without the usage that follows it.
    const errors = status === 2 ? run.errors.slice(0, 1) : run.errors;
    for (const line of errors) consoleLine(line);
    showConsole();
    setState('ended', status);
  }

  function startFile(file) {
    if (!file) return;
    startRun(() => file.arrayBuffer().then((buffer) => new Uint8Array(buffer)), null);
  }

  // ---- The page's input, for a live run ----

  function liveRun() {
    return current !== null && current.live && !current.over && document.body.dataset.state === 'running' && !waitingToBeRead()
      ? current
      : null;
  }

  function toggleFullscreen() {
    if (document.fullscreenElement) {
      document.exitFullscreen().catch(() => {});
    } else {
      pc.requestFullscreen().catch(() => {});
    }
  }

  document.addEventListener('keydown', (event) => {
    if (event.target instanceof HTMLInputElement) return;
    const altGraph = event.getModifierState('AltGraph');
    if (event.key === 'Enter' && event.altKey && !altGraph) {
      // Alt+Enter belongs to the page, never to the reader; held down it toggles once.
      event.preventDefault();
      if (!event.repeat) toggleFullscreen();
      return;
    }
    const run = liveRun();
    // The browser keeps its own shortcuts: Ctrl, Alt and Meta combinations give the reader nothing.
    if (run === null || ((event.ctrlKey || event.altKey || event.metaKey) && !altGraph)) return;
    const key = event.key;
    // Tab moves the focus through the page, and a button of the bar is pressed by Enter or Space.
    if (key === 'Tab' || (event.target instanceof HTMLButtonElement && (key === 'Enter' || key === ' '))) return;
    let input = null;
    if (run.keyNames.has(key)) {
      input = [EVENT_KEY, key];
    } else if ([...key].length === 1) {
      input = [EVENT_TEXT, key.codePointAt(0)];
    }
    if (input === null) return;
    event.preventDefault();
    run.queue(input[0], input[1]);
  });

  // The mouse on the canvas, in screen pixels whatever the scale.
  function onPointer(event) {
    const run = liveRun();
    if (run === null) return;
    const box = canvas.getBoundingClientRect();
    if (box.width === 0 || box.height === 0) return;
    const x = Math.floor(((event.clientX - box.left) * WIDTH) / box.width);
    const y = Math.floor(((event.clientY - box.top) * HEIGHT) / box.height);
    run.queue(EVENT_POINTER, Math.min(WIDTH - 1, Math.max(0, x)), Math.min(HEIGHT - 1, Math.max(0, y)));
    // The page's button bits are the library's: 1 left, 2 right, 4 middle. A tap is the left button.
    const buttons = event.buttons & 7;
    for (const bit of [1, 2, 4]) {
      if (((buttons ^ run.buttons) & bit) !== 0) run.queue(EVENT_BUTTON, bit, (buttons & bit) !== 0 ? 1 : 0);
    }
    run.buttons = buttons;
  }

  // A finger is no mouse: what it did is known once it is lifted. A tap is a left click
  // there, a long press a right click (back), a horizontal swipe turns the page.
  const LONG_PRESS_MS = 500;
  const SWIPE_FRACTION = 0.15;  // of the screen's width
  let touch = null;

  function screenPoint(event) {
    const box = canvas.getBoundingClientRect();
    const x = Math.floor(((event.clientX - box.left) * WIDTH) / box.width);
    const y = Math.floor(((event.clientY - box.top) * HEIGHT) / box.height);
    return [Math.min(WIDTH - 1, Math.max(0, x)), Math.min(HEIGHT - 1, Math.max(0, y)), box.width];
  }

  function onTouchEnd(event) {
    const run = liveRun();
    const started = touch;
    touch = null;
    if (run === null || started === null || started.id !== event.pointerId) return;
    const [x, y, width] = screenPoint(event);
    const dx = event.clientX - started.clientX;
    const dy = event.clientY - started.clientY;
    if (Math.abs(dx) > width * SWIPE_FRACTION && Math.abs(dx) > 2 * Math.abs(dy)) {
      run.queue(EVENT_KEY, dx < 0 ? 'ArrowRight' : 'ArrowLeft');
      return;
    }
    const bit = performance.now() - started.at >= LONG_PRESS_MS ? 2 : 1;
    run.queue(EVENT_POINTER, x, y);
    run.queue(EVENT_BUTTON, bit, 1);
    run.queue(EVENT_BUTTON, bit, 0);
  }

  canvas.addEventListener('pointerdown', (event) => {
    event.preventDefault();
    canvas.setPointerCapture(event.pointerId);
    if (event.pointerType === 'touch') {
      if (event.isPrimary) touch = { id: event.pointerId, clientX: event.clientX, clientY: event.clientY, at: performance.now() };
      return;
    }
    onPointer(event);
  });
  canvas.addEventListener('pointermove', (event) => {
    if (event.pointerType !== 'touch') onPointer(event);
  });
  canvas.addEventListener('pointerup', (event) => {
    if (event.pointerType === 'touch') {
      onTouchEnd(event);
    } else {
      onPointer(event);
    }
  });
  canvas.addEventListener('pointercancel', () => {
    touch = null;
    releaseButtons();
  });
  canvas.addEventListener('contextmenu', (event) => event.preventDefault());
  canvas.addEventListener('mousedown', (event) => event.preventDefault());  // no middle-button scrolling
  canvas.addEventListener('auxclick', (event) => event.preventDefault());

  function releaseButtons() {
    const run = liveRun();
    if (run === null || run.buttons === 0) return;
    run.buttons = 0;
    run.queue(EVENT_RELEASE_BUTTONS);
  }
  // Buttons held when the page loses the focus are let go elsewhere.
  window.addEventListener('blur', releaseButtons);

  // ---- The bar, the file picker and dropping a file ----

  restartButton.addEventListener('click', () => {
    restartButton.blur();
    if (lastMagazine !== null) {
      const bytes = lastMagazine;
      startRun(() => Promise.resolve(bytes), null, { addressed: lastAddressed });
    }
  });
  openInput.addEventListener('change', () => {
    const file = openInput.files[0];
    openInput.value = '';  // the same file can be chosen again
    openInput.blur();
    startFile(file);
  });
  let shotNumber = 0;
  shotButton.addEventListener('click', () => {
    shotButton.blur();
    shotNumber += 1;
    const name = `solmirada-${String(shotNumber).padStart(4, '0')}.png`;
    canvas.toBlob((blob) => blob && download(name, blob), 'image/png');
  });
  fullscreenButton.addEventListener('click', () => {
    fullscreenButton.blur();
    toggleFullscreen();
  });

  document.addEventListener('dragover', (event) => {
    event.preventDefault();
    event.dataTransfer.dropEffect = 'copy';
    document.body.classList.add('dragging');
  });
  document.addEventListener('dragleave', (event) => {
    if (event.relatedTarget === null) document.body.classList.remove('dragging');
  });
  document.addEventListener('drop', (event) => {
    event.preventDefault();
    document.body.classList.remove('dragging');
    startFile(event.dataTransfer.files[0]);
  });

  new ResizeObserver(fitScreen).observe(pc);
  window.addEventListener('resize', fitScreen);
  fitScreen();

  // For tests and benchmarks: the run now going on.
  window.solmiradaPage = { current: () => current };

  const params = new URLSearchParams(location.search);
  const magazineUrl = params.get('dat') || 'SLD.DAT';
  const scriptUrl = params.get('script');
  if (location.protocol === 'file:') {
    // A browser lets a page opened from a file fetch nothing, neither the reader's code nor a magazine.
    consoleLine('The reader needs a web server: opened as a file it can read neither its code nor the magazine.');
    setState('ended', 1);
    return;
  }
  // After one visit the site reads with no network, and installs as an app.
  if ('serviceWorker' in navigator) navigator.serviceWorker.register('sw.js').catch(() => {});
  compileReader();
  startRun(
    () => fetchFromSite(magazineUrl),
    scriptUrl === null ? null : () => fetchFromSite(scriptUrl),
    { startPage: pageInAddress(), addressed: true },
  );
})();
