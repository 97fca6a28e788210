// The page's script (index.html loads it with the build's name): it fetches
// the program's three parts, checks that they are whole and of this page's
// build, and starts the program; it shows its state and its output, and gives
// the demo its keys, from the keyboard and from the page's buttons.
'use strict';
{
  const self = document.currentScript;
  const VERSION = self.dataset.version;
  const BUILD = self.dataset.build;
  // "name size name size ...": the data, the .wasm and the program's script.
  const PARTS = [];
  for (let words = self.dataset.parts.split(' '); words.length; words = words.slice(2)) {
    PARTS.push({name: words[0], size: Number(words[1])});
  }

  // index.html's word for a visitor whose browser never ran this script.
  document.getElementById('stalled')?.remove();

  const canvas = document.getElementById('canvas');
  const output = document.getElementById('output');
  const statusLine = document.getElementById('status');
  const buttons = [document.getElementById('green-key'), document.getElementById('end-key')];

  // The status line's data-state says where the demo is (loading, ready for
  // its start button, running, ended or failed) for whatever watches the page,
  // such as ./run.sh --web.
  // A button that is disabled while it has the focus drops it to the page's
  // <body>; a keyboard user is brought to the line that says why instead.
  function showState(state, text) {
    if (statusLine.dataset.state === 'failed') return;  // the first error stays
    statusLine.dataset.state = state;
    statusLine.textContent = text;
    const focused = buttons.includes(document.activeElement);
    for (const button of buttons) button.disabled = state !== 'running';
    if (focused && state !== 'running') statusLine.focus();
  }
  const fail = what => showState('failed', `The demo stopped on an error: ${what}`);

  // Notes of the browser's runtime, not lines of the program: they go to the console.
  const runtimeNotes = [/^SDL_(Video)?Quit called \(and ignored\)$/, /^Image .* could not be decoded$/];

  // ?without=particleTGA.tga (or icon.bmp, or both, comma-separated) starts the
  // demo without that packaged file, as if it were missing from its folder.
  // Only those two: any other name could reach the rest of its file system.
  const OPTIONAL_FILES = ['particleTGA.tga', 'icon.bmp'];
  const withheld = [];
  for (const name of (new URLSearchParams(location.search).get('without') || '').split(',')) {
    if (OPTIONAL_FILES.includes(name)) {
      withheld.push(name);
    } else if (name) {
      console.warn(`?without=${name} ignored: only ${OPTIONAL_FILES.join(' and ')} can be left out`);
    }
  }

  // Only the demo's own keys reach its SDL, which would otherwise cancel every
  // key's browser action (Tab, F5, scrolling), and only while it runs. A held
  // key's repeats do not reach it: on the desktop key repeat is off, and a held
  // g is one press there.
  const DEMO_KEYS = ['Escape', 'g', 'G'];
  // The same for the page's buttons: Enter held on one clicks it once, not at
  // each of the keyboard's repeats.
  window.addEventListener('keydown', event => {
    if (event.repeat && event.key === 'Enter' && event.target instanceof HTMLButtonElement) {
      event.preventDefault();
    }
  }, true);
  for (const type of ['keydown', 'keypress', 'keyup']) {
    window.addEventListener(type, event => {
      if (statusLine.dataset.state !== 'running' || !DEMO_KEYS.includes(event.key) || event.repeat) {
        event.stopPropagation();
      }
    }, true);
  }

  // The buttons press the demo's keys: one keydown and one keyup, the events
  // SDL reads from the keyboard, so the program sees one press of the key.
  function press(key, code, keyCode) {
    for (const type of ['keydown', 'keyup']) {
      document.dispatchEvent(new KeyboardEvent(type, {key, code, keyCode, which: keyCode,
                                                      bubbles: true, cancelable: true}));
    }
  }
  buttons[0].addEventListener('click', () => press('g', 'KeyG', 71));
  buttons[1].addEventListener('click', () => press('Escape', 'Escape', 27));

  // SDL_Init listens for the page's unload, to send the program a quit that a
  // page on its way out has no use for. An unload listener keeps the page out
  // of the browser's back/forward cache, and the browser warns of it as
  // deprecated the moment it is added: the page adds none.
  const addListener = window.addEventListener;
  window.addEventListener = function(type, ...rest) {
    if (type !== 'unload') addListener.call(this, type, ...rest);
  };

  // The browser may take the canvas's WebGL drawing away (a reset of the
  // graphics, too many pages drawing at once, WEBGL_lose_context); the
  // program's emulated OpenGL cannot make its textures and buffers again. Its
  // loop stops, and the page says so and how to start again, rather than show
  // a black picture that it calls running.
  canvas.addEventListener('webglcontextlost', () => {
    if (statusLine.dataset.state === 'ended') return;  // its last frame was shown
    Module.pauseMainLoop?.();
    showState('failed', 'The demo stopped: the browser took its drawing away (its WebGL ' +
                        'context was lost). Reload the page to start it again.');
  });

  // SDL cancels the canvas's mousedown, and with it the focus that a click
  // would give: in a frame of another page the keys would never come here.
  // A click or a tap on the canvas brings the keyboard to the demo.
  canvas.addEventListener('pointerdown', () => canvas.focus({preventScroll: true}));

  var Module = {  // the program's script takes it from the global scope
    canvas,
    print(line) {
      if (runtimeNotes.some(note => note.test(line))) {
        console.info(line);
        return;
      }
      output.value += line + '\n';
      output.scrollTop = output.scrollHeight;
    },
    // Standard error carries the runtime's own notices; the program writes none.
    // A packaged file the browser cannot decode would leave the start waiting.
    printErr(line) {
      console.warn(line);
      const unreadable = /^Preloading file (.*) failed$/.exec(line);
      if (unreadable) fail(`the packaged file ${unreadable[1]} could not be read`);
    },
    setStatus(text) {
      if (text && statusLine.dataset.state === 'loading') statusLine.textContent = text;
    },
    onRuntimeInitialized() {
      for (const name of withheld) {
        try {
          Module.FS.unlink('/' + name);
        } catch (e) {
          console.warn(`?without=${name}: no such packaged file`);
        }
      }
      showState('running', 'Running.');
    },
    onExit(status) {
      statusLine.dataset.exitStatus = status;
      showState('ended', `The demo has ended (exit status ${status}).`);
    },
    onAbort(what) {
      fail(what);
    },
  };

  // The page fetches the program's three parts itself, side by side, and shows
  // how much of them has come: on a slow connection they take many seconds.
  // The data and the .wasm are handed to the program's script, which takes
  // them from getPreloadedPackage and wasmBinary; its own downloads would show
  // no progress, and report a missing or short data file in the console only,
  // leaving the page waiting for ever. The sizes come from index.html, so that
  // a compressed transfer shows its progress too.
  const received = new Map(PARTS.map(({name}) => [name, 0]));
  const expected = PARTS.reduce((sum, {size}) => sum + size, 0);
  // The kB and the per cent, both from the same byte counts and both rounded
  // down: the line never shows more than has come, nor contradicts itself.
  const kB = bytes => Math.floor(bytes / 1000);
  const percent = bytes => Math.floor(100 * bytes / expected);

  function showProgress() {
    if (statusLine.dataset.state !== 'loading') return;
    const got = [...received.values()].reduce((sum, bytes) => sum + bytes, 0);
    statusLine.textContent = `Loading: ${kB(got)} of ${kB(expected)} kB (${percent(got)} %)`;
  }

  // `cache`: 'default', or 'reload' to fetch it past the browser's cache.
  async function download(name, cache) {
    received.set(name, 0);
    const response = await fetch(name, {cache});
    if (!response.ok) throw new Error(`HTTP ${response.status} ${response.statusText}`);
    const chunks = [];
    for (const reader = response.body.getReader();;) {
      const {done, value} = await reader.read();
      if (done) break;
      chunks.push(value);
      received.set(name, received.get(name) + value.byteLength);
      showProgress();
    }
    const bytes = new Uint8Array(received.get(name));
    chunks.reduce((offset, chunk) => (bytes.set(chunk, offset), offset + chunk.byteLength), 0);
    return bytes;
  }

  // Each part ends with "particle-corvane VERSION BUILD" and a newline (web/stage_page.py).
  const MARK = /particle-corvane (\S+) ([0-9a-f]{16})\n$/;
  function markOf(bytes) {
    const tail = new TextDecoder('latin1').decode(bytes.subarray(Math.max(0, bytes.length - 80)));
    const found = MARK.exec(tail);
    return found && {version: found[1], build: found[2], length: found[0].length};
  }

  // Throws unless `bytes` are the whole part of this build: a part of another
  // build (a server or a cache that mixes two) is named as such; a part that
  // has lost its end or its length is damaged.
  function check({name, size}, bytes) {
    const mark = markOf(bytes);
    if (mark && mark.build !== BUILD) {
      throw new Error(`${name} is from another version of the page (${mark.version}, build ` +
                      `${mark.build}; this page is ${VERSION}, build ${BUILD}): reload the page`);
    }
    if (bytes.length !== size) {
      throw new Error(`${name} is damaged: it has ${bytes.length} bytes where ${size} were expected`);
    }
    if (!mark) throw new Error(`${name} is damaged: its last bytes are not the ones of its build`);
    return mark;
  }

  // Opened from disk, the page may fetch nothing: the browser refuses file://.
  const SERVE_IT = 'the page must be served over http, not opened as a file: run ' +
      './run.sh --web in the project\'s folder, or serve this page\'s folder with any ' +
      'static file server (python3 -m http.server, say) and open its address';

  async function fetchPart(part, cache) {
    let bytes;
    try {
      bytes = await download(part.name, cache);
    } catch (error) {
      throw new Error(location.protocol === 'file:' ? SERVE_IT :
                      `${part.name} could not be loaded (${error.message})`);
    }
    return {bytes, mark: check(part, bytes)};
  }

  // A part that a cache kept broken (written half when it was fetched, say)
  // would stay broken for as long as its build: its name promises that it
  // never changes. One that fails is fetched once more, past the cache, whose
  // copy that fetch replaces, before the page says that it is damaged.
  const loadPart = part => fetchPart(part, 'default').catch(error => {
    if (location.protocol === 'file:') throw error;
    console.warn(`${error.message}; fetching it once more, past the browser's cache`);
    return fetchPart(part, 'reload');
  });

  // A visitor who asks for less motion starts the moving picture with a button.
  const askFirst = matchMedia('(prefers-reduced-motion: reduce)').matches;
  const started = !askFirst ? Promise.resolve() : new Promise(resolve => {
    const start = Object.assign(document.createElement('button'),
                                {type: 'button', id: 'start', textContent: 'Start the demo'});
    start.addEventListener('click', () => {
      const focused = document.activeElement === start;
      start.remove();
      if (focused) canvas.focus({preventScroll: true});  // for the demo's keys
      resolve();
    }, {once: true});
    buttons[0].parentElement.prepend(start);
  });

  Promise.all(PARTS.map(loadPart)).then(async parts => {
    if (askFirst) {
      showState('ready', 'Ready: the demo is a picture in constant motion. ' +
                         'Start it with the button \u201cStart the demo\u201d.');
      await started;
      showState('loading', 'Starting\u2026');
    }
    return parts;
  }).then(([data, wasm]) => {
    Module.wasmBinary = wasm.bytes.buffer;
    const packaged = data.bytes.buffer.slice(0, data.bytes.length - data.mark.length);
    Module.getPreloadedPackage = (name, size) => {
      if (packaged.byteLength === size) return packaged;
      const damage = `it has ${packaged.byteLength} bytes of files where ${size} were expected`;
      fail(`${PARTS[0].name} is damaged: ${damage}`);
      throw new Error(`${PARTS[0].name} is damaged: ${damage}`);  // stops the script
    };
    // By its address, as a strict Content-Security-Policy wants it (script-src
    // 'self'); the browser has it in its cache by now.
    const program = document.createElement('script');
    program.src = PARTS[2].name;
    program.onerror = () => fail(`${PARTS[2].name} could not be loaded`);
    document.body.append(program);
  }, error => fail(error.message));
}
