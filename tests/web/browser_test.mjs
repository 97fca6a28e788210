// The browser build, installed with `cmake --install` and served as any static
// site would be: the installed files, and in each browser of BROWSERS what the
// page prints, the four streams in their colours and places, `g` off and on,
// Escape ending the loop, the browser's own keys, the run without the sprite,
// the frame drawn in one WebGL draw, pixel for pixel as in one draw per
// particle, the damaged data file and the page opened from disk; in Chromium
// alone, what needs its own flags or its DevTools protocol: the run without
// WebGL, a part of another version, the page over a slow connection, in a
// frame of another page, on a phone and under a strict Content-Security-Policy,
// an upgrade on a server with a deployer's headers, and the screenshot script
// of `./run.sh --web`, which drives Chromium. Every page's console must stay
// free of errors. No frame rate is asserted: the test waits for a number of
// frames drawn, counted, never for a time.
// Each top-level describe block is a block of its own, with its own install,
// server and browser: CTest runs each as an entry (tests/CMakeLists.txt lists
// them with --list), and a block whose case failed closes all it opened, so
// that the process ends as soon as its runner has reported.
//   node tests/web/browser_test.mjs BUILD_WEB_DIR [BLOCK]   (cmake from PATH;
//       DISPLAY for firefox-esr's window; BLOCK as --list names it: that one alone)
//   node tests/web/browser_test.mjs --list      (the blocks, one a line:
//                                                name and the browser it names)
import assert from 'node:assert/strict';
import {execFileSync, spawn} from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import {fileURLToPath, pathToFileURL} from 'node:url';
import * as nodeTest from 'node:test';
const {after, before} = nodeTest;

import {decodePng} from './png.mjs';

const LISTING = process.argv[2] === '--list';
const ONLY = LISTING ? null : process.argv[3] ?? null;
// Listing needs node alone: puppeteer-core (npm ci) only to run the cases.
const headless = LISTING ? null : await import('../../web/headless.mjs');
const countAnimationFrames = page => headless.countAnimationFrames(page);

// What the running block has opened (browsers, servers, scripts), each with
// its close or stop made to run once; the block closes whatever is still open
// at its end, a case that failed half-way included.
const stillOpen = new Set();
function kept(resource) {
  const end = 'close' in resource ? 'close' : 'stop';
  const ending = resource[end];
  let ended = null;
  resource[end] = () => ended ??= (stillOpen.delete(resource), ending.call(resource));
  stillOpen.add(resource);
  return resource;
}
const launchBrowser = name => headless.launchBrowser(name).then(kept);
const launchChromium = (...args) => headless.launchChromium(...args).then(kept);
const serve = (...args) => headless.serve(...args).then(kept);

const buildFolder = path.resolve(LISTING ? '.' : process.argv[2] || 'build-web');
// Debian's two browsers: chromium headless, firefox-esr with a window on
// DISPLAY (headless it has no WebGL here).
const BROWSERS = ['chromium', 'firefox'];
const STAGE_PAGE = fileURLToPath(new URL('../../web/stage_page.py', import.meta.url));
const PAGE_HTML = fileURLToPath(new URL('../../web/index.html', import.meta.url));
const PAGE_SCRIPT = fileURLToPath(new URL('../../web/page.js', import.meta.url));
const VERSION = /project\(ParticleCorvane VERSION (\S+)/.exec(
    fs.readFileSync(new URL('../../CMakeLists.txt', import.meta.url), 'utf8'))[1];

// The page's files: index.html and four parts named by their build.
const PART = /^(?:particle-corvane|page)\.([0-9a-f]{16})\.(data|js|wasm)$/;
const PAGE_FILES = build => ['index.html', `page.${build}.js`, `particle-corvane.${build}.data`,
                             `particle-corvane.${build}.js`, `particle-corvane.${build}.wasm`];
// The build of the page in `site`, from its parts' names.
const buildOf = site => fs.readdirSync(site).map(name => PART.exec(name)?.[1]).find(Boolean);
// The file of the program's part (data, js or wasm) in `site`.
const partOf = (site, kind) => path.join(site, `particle-corvane.${buildOf(site)}.${kind}`);

// The page of this build staged again as another version (its parts then carry
// another build), into `out`.
function stageOtherVersion(out, version) {
  const program = ['js', 'wasm', 'data'].map(kind => path.join(buildFolder, `particle-corvane.${kind}`));
  execFileSync('python3', [STAGE_PAGE, '--version', version, '--html', PAGE_HTML,
                           '--page-script', PAGE_SCRIPT, '--out', out, ...program]);
}

// What the demo prints and shows, as the desktop end-to-end tests have it
// (tests/support/expectations.json): window areas are left, bottom, right, top,
// origin bottom left.
const EXPECTED = JSON.parse(
    fs.readFileSync(new URL('../support/expectations.json', import.meta.url), 'utf8'));
const {width: WIDTH, height: HEIGHT} = EXPECTED.window;
const LINES = EXPECTED.lines;
const ALLOCATION = LINES.allocation;
const ALLOCATIONS = ALLOCATION.repeat(EXPECTED.emitters);
const NORMAL_START = LINES.sprite_loaded + ALLOCATIONS;
const FRAMES_TO_FILL = 110;  // as many as the desktop shows in its first 1.5 s

const FIRE = EXPECTED.streams.fire.area;
const DARK = EXPECTED.dark_areas;
const GREEN_SWITCH = EXPECTED.green_switch;

// Whether a mean colour keeps the named colour rule: its main channel above a
// level, not below the channels named, above twice others.
function looks(colour, name) {
  const rule = EXPECTED.colours[name];
  const main = colour[rule.channel];
  return main > rule.above && (rule.not_below ?? []).every(c => main >= colour[c]) &&
         (rule.above_twice ?? []).every(c => main > 2 * colour[c]);
}

// Keys that mean something to the browser (focus, reload, scrolling, typing),
// with the key codes the demo's SDL reads.
const BROWSER_KEYS = [['Tab', 9], ['F5', 116], ['ArrowDown', 40], [' ', 32], ['a', 65]];
const DEMO_KEYS = [['Escape', 27], ['g', 71]];

// The keys among `keys` whose keydown, sent to the page, had its default
// action (focus move, reload, ...) prevented.
function keysHeldBack(page, keys) {
  return page.evaluate(keys => keys.filter(([key, keyCode]) => {
    const event = new KeyboardEvent('keydown', {key, keyCode, bubbles: true, cancelable: true});
    return !document.body.dispatchEvent(event);
  }).map(([key]) => key), keys);
}

// The pixels of an area of the canvas's 640 x 480, from a picture of it at
// any size (a phone shows it smaller, on more device pixels).
function region(image, [left, bottom, right, top]) {
  const [sx, sy] = [image.width / 640, image.height / HEIGHT];
  const pixels = [];
  for (let y = HEIGHT - top; y < HEIGHT - bottom; ++y) {
    for (let x = left; x < right; ++x) pixels.push(image.rgb(Math.floor(x * sx), Math.floor(y * sy)));
  }
  return pixels;
}

const lit = pixels => pixels.filter(p => Math.max(...p) > EXPECTED.lit.brighter_than);
const mean = pixels => [0, 1, 2].map(i => pixels.reduce((sum, p) => sum + p[i], 0) / pixels.length);

function assertStream(image, {area, colour: rule, name: what}) {
  const pixels = lit(region(image, area));
  assert.ok(pixels.length >= EXPECTED.lit.pixels_in_a_stream,
            `${what}: ${pixels.length} lit pixels in ${area}`);
  const colour = mean(pixels);
  assert.ok(looks(colour, rule), `${what}: mean colour ${colour.map(Math.round)} in ${area}`);
}

function assertDark(image, area, what) {
  const brightest = Math.max(...region(image, area).map(p => Math.max(...p)));
  assert.ok(brightest <= EXPECTED.dark.at_most, `${what}: brightness ${brightest} in ${area}`);
}

function assertAllStreams(image, {withGreen = true} = {}) {
  for (const [key, stream] of Object.entries(EXPECTED.streams)) {
    if (withGreen || key !== 'green') assertStream(image, stream);
  }
  for (const area of DARK) assertDark(image, area, 'background');
}

// Share of the lit pixels in an area whose right-hand neighbour has exactly
// their colour: high for flat squares, low for the sprite's soft glow.
function flatShare(image, [left, bottom, right, top]) {
  let litCount = 0, same = 0;
  for (let y = HEIGHT - top; y < HEIGHT - bottom; ++y) {
    for (let x = left; x < right - 1; ++x) {
      const p = image.rgb(x, y);
      if (Math.max(...p) <= 60) continue;
      ++litCount;
      const q = image.rgb(x + 1, y);
      if (p[0] === q[0] && p[1] === q[1] && p[2] === q[2]) ++same;
    }
  }
  return same / litCount;
}

// Every file below `folder`, as paths relative to it.
function filesBelow(folder, prefix = '') {
  return fs.readdirSync(folder, {withFileTypes: true}).flatMap(entry => entry.isDirectory() ?
      filesBelow(path.join(folder, entry.name), `${prefix}${entry.name}/`) :
      [prefix + entry.name]).sort();
}

let installed;  // the install prefix
let folder;     // the page's folder in it, which is served
let server;

// The blocks: CTest's entries, and the name one is run by.
const blocks = [];
const nameOf = title => title.toLowerCase().replace(/[^a-z0-9]+/g, '-').replace(/^-|-$/g, '');
let nesting = 0;
let blocksLeft = 0;
// A block still running after this many seconds fails, naming the cases it
// cancelled, and closes all it opened: CTest gives its entry a little more.
const BLOCK_LIMIT = 1000 * Number(process.env.CORVANE_BROWSER_BLOCK_SECONDS || 600);

// A top-level describe is a block: the page installed and served for it
// alone, and at its end, passed or failed, all it opened closed. Within a
// block, describe and it are node's own.
function describe(title, ...rest) {
  const body = rest.at(-1);
  if (nesting > 0) {
    return nodeTest.describe(title, ...rest.slice(0, -1), () => {
      ++nesting;
      try {
        return body();
      } finally {
        --nesting;
      }
    });
  }
  const name = nameOf(title);
  assert.ok(name, `${title}: no letter or digit to name its CTest entry by`);
  assert.ok(!blocks.some(block => block.name === name), `two blocks named ${name}`);
  blocks.push({name, browser: BROWSERS.find(b => title.endsWith(` in ${b}`)) ?? '-'});
  if (LISTING || (ONLY !== null && ONLY !== name)) return;
  ++blocksLeft;
  nodeTest.describe(title, {timeout: BLOCK_LIMIT, ...rest.at(-2)}, () => {
    before(async () => {
      installed = fs.mkdtempSync(path.join(os.tmpdir(), 'corvane-web-install-'));
      execFileSync('cmake', ['--install', buildFolder, '--prefix', installed], {stdio: 'ignore'});
      folder = path.join(installed, 'particle-corvane');
      server = await serve(installed);
    });
    ++nesting;
    try {
      body();
    } finally {
      --nesting;
    }
    after(async () => {
      const closing = await Promise.allSettled([...stillOpen].map(r => 'close' in r ? r.close() : r.stop()));
      fs.rmSync(installed, {recursive: true, force: true});
      if (--blocksLeft === 0) watchTheEnd();
      for (const {reason} of closing.filter(c => c.status === 'rejected')) throw reason;
    });
  });
}

// Once the last block has closed all it opened, nothing of the test keeps
// node running: the runner reports and the process ends with its status. What
// still runs then is a fault of the test, named, and the process ends with 1.
function watchTheEnd() {
  setTimeout(() => {
    console.log(`# Still running after the last block closed all it opened: ` +
                process.getActiveResourcesInfo().join(', '));
    process.exit(1);
  }, 10000).unref();
}

// Once this file has run, every block of it is known, wherever it stands.
setImmediate(() => {
  if (LISTING) {
    for (const {name, browser} of blocks) console.log(`${name} ${browser}`);
  } else if (ONLY !== null && blocksLeft === 0) {
    console.error(`no block named ${ONLY}; these are: ${blocks.map(block => block.name).join(' ')}`);
    process.exit(2);
  }
});

function it(...args) {
  assert.ok(nesting > 0, `${args[0]}: a case outside a describe block is in no CTest entry`);
  return nodeTest.it(...args);
}

describe('installing the page', () => {
  it('installs the page\'s files into one folder, nothing else, the parts named by one build', () => {
    const build = buildOf(folder);
    assert.match(build ?? '', /^[0-9a-f]{16}$/);
    assert.deepEqual(filesBelow(installed), PAGE_FILES(build).map(name => `particle-corvane/${name}`));
  });
});

// Counts, in window.canvasClears, the clears of any WebGL canvas of the page:
// the demo clears once in each frame it draws.
function countCanvasClears(page) {
  return page.evaluateOnNewDocument(() => {
    window.canvasClears = 0;
    for (const context of [window.WebGLRenderingContext, window.WebGL2RenderingContext]) {
      const clear = context?.prototype.clear;
      if (!clear) continue;
      context.prototype.clear = function(mask) {
        ++window.canvasClears;
        return clear.call(this, mask);
      };
    }
  });
}

// Opens the page (the installed one unless `site` gives another address) in a
// new tab, in a window of the size `viewport` says if given. Console errors,
// uncaught exceptions and warnings are collected for the caller to check.
async function openDemo(browser, query = '', site = null, {viewport} = {}) {
  const page = await browser.browser.newPage();
  if (viewport) await page.setViewport(viewport);
  const problems = [], warnings = [];
  page.on('console', message => {
    if (message.type() === 'error') problems.push(message.text());
    if (message.type() === 'warn' || message.type() === 'warning') warnings.push(message.text());
  });
  page.on('pageerror', error => problems.push(error.message));
  await countAnimationFrames(page);
  await countCanvasClears(page);
  await page.goto((site ?? server.url + 'particle-corvane/') + query);
  return demoIn(page, page.mainFrame(), problems, warnings);
}

// The demo's page in `frame` of the tab `page` (its main frame, or a frame of
// another page that embeds it).
function demoIn(page, frame, problems, warnings) {
  const demo = {
    page,
    problems,
    warnings,
    output: () => frame.$eval('#output', e => e.value),
    status: () => frame.$eval('#status', e => e.textContent),
    turns: () => frame.evaluate(() => window.animationFrames),
    // The frames the demo has drawn, as the page counts them.
    frames: () => frame.evaluate(() => window.Module?.framesDrawn),
    async waitForFrames(count) {
      // The first frame may come a little after the page says that it runs.
      await frame.waitForFunction(() => typeof window.Module?.framesDrawn === 'number',
                                  {timeout: 60000})
          .catch(() => assert.fail('the page counts no frames drawn'));
      const drawn = await demo.frames();
      await frame.waitForFunction(n => Module.framesDrawn >= n, {timeout: 120000}, drawn + count);
    },
    waitForStatus: (prefix, timeout = 60000) => frame.waitForFunction(
        p => document.getElementById('status').textContent.startsWith(p), {timeout}, prefix),
    // Until the program has ended, or the page has shown an error.
    async waitForEnd() {
      for (let waited = 0; waited < 60000 && problems.length === 0; waited += 100) {
        if ((await demo.status()).startsWith('The demo has ended')) return;
        await new Promise(resolve => setTimeout(resolve, 100));
      }
    },
    async screenshot() {
      const canvas = await frame.$('#canvas');
      return decodePng(Buffer.from(await canvas.screenshot()));
    },
  };
  return demo;
}

for (const name of BROWSERS) describe(`the demo in ${name}`, () => {
  let browser;
  before(async () => {
    browser = await launchBrowser(name);
  });
  after(async () => {
    await browser?.close();
  });

  it('runs as on the desktop: output, streams, g off and on, Escape', async t => {
    t.diagnostic(`browser: ${await browser.browser.version()}`);
    const demo = await openDemo(browser);
    await demo.waitForStatus('Running');

    await t.test('counts the frames it draws, one per clear of the canvas', async () => {
      const counts = () => demo.page.evaluate(
          () => [Module.framesDrawn, window.canvasClears, window.animationFrames]);
      await demo.waitForFrames(1);
      const [frames, clears, turns] = await counts();
      await demo.waitForFrames(60);
      const [framesLater, clearsLater, turnsLater] = await counts();
      assert.equal(framesLater - frames, clearsLater - clears, 'frames drawn against clears');
      assert.ok(framesLater - frames <= turnsLater - turns,
                `${framesLater - frames} frames drawn in ${turnsLater - turns} animation frames`);
    });

    await t.test('the four streams in their colours and places', async () => {
      await demo.waitForFrames(FRAMES_TO_FILL);
      assert.equal(await demo.output(), NORMAL_START);
      const image = await demo.screenshot();
      assertAllStreams(image);
      const flat = flatShare(image, FIRE);
      assert.ok(flat < 0.4, `the particles look flat, not like the sprite (${flat.toFixed(2)})`);
    });

    await t.test('g switches green off', async () => {
      await demo.page.keyboard.press('KeyG');
      await demo.waitForFrames(30);
      const image = await demo.screenshot();
      assertDark(image, GREEN_SWITCH.off_area, 'green stream switched off');
      assertAllStreams(image, {withGreen: false});
    });

    await t.test('g switches green on: a fresh stream leaves the left edge', async () => {
      await demo.page.keyboard.press('KeyG');
      await demo.waitForFrames(20);
      const image = await demo.screenshot();
      assert.ok(lit(region(image, GREEN_SWITCH.edge_area)).length >= GREEN_SWITCH.edge_lit_pixels,
                'green stream did not come back');
      assertDark(image, GREEN_SWITCH.beyond_edge_area, 'green stream after a few frames');
      await demo.waitForFrames(FRAMES_TO_FILL);
      assertAllStreams(await demo.screenshot());
      assert.equal(await demo.output(), NORMAL_START + ALLOCATION);
    });

    await t.test('the browser keeps its own keys: Tab reaches the page\'s buttons', async () => {
      assert.deepEqual(await keysHeldBack(demo.page, BROWSER_KEYS), []);
      await demo.page.keyboard.press('Tab');
      assert.equal(await demo.page.evaluate(() => document.activeElement.id), 'green-key');
    });

    await t.test('shows its version', async () => {
      assert.equal(await demo.page.$eval('#version', e => e.textContent),
                   `Particle Corvane ${VERSION} (build ${buildOf(folder)})`);
    });

    // The page's listeners and the browser's issues come through Chromium's
    // DevTools protocol.
    await t.test('adds no unload listener, and nothing deprecated',
                 {skip: name !== 'chromium' && 'Chromium only'}, async () => {
      const cdp = await demo.page.createCDPSession();
      const {result} = await cdp.send('Runtime.evaluate', {expression: 'window'});
      const {listeners} = await cdp.send('DOMDebugger.getEventListeners', {objectId: result.objectId});
      assert.ok(listeners.some(l => l.type === 'keydown'), 'the listeners are not seen');
      assert.deepEqual(listeners.filter(l => l.type === 'unload'), []);
      // The browser reports, as issues, what it has seen the page use so far.
      const issues = [];
      cdp.on('Audits.issueAdded', ({issue}) => issues.push(issue));
      await cdp.send('Audits.enable');
      await new Promise(resolve => setTimeout(resolve, 500));
      const deprecated = issues.filter(issue => issue.code === 'DeprecationIssue');
      assert.deepEqual(deprecated.map(issue => issue.details.deprecationIssueDetails.type), []);
      await cdp.detach();
    });

    await t.test('Escape ends the loop and leaves the page with the last frame', async () => {
      await demo.page.keyboard.press('Escape');
      await demo.waitForEnd();
      assert.equal(await demo.status(), 'The demo has ended (exit status 0).');
      const [turns, frames] = [await demo.turns(), await demo.frames()];
      const last = await demo.screenshot();
      await new Promise(resolve => setTimeout(resolve, 500));
      assert.equal(await demo.turns(), turns, 'animation frames after the end');
      assert.equal(await demo.frames(), frames, 'frames drawn after the end');
      const later = await demo.screenshot();
      assert.ok(lit(region(later, FIRE)).length >= EXPECTED.lit.pixels_in_a_stream,
                'the last frame is gone');
      assert.deepEqual(region(later, [0, 0, WIDTH, HEIGHT]), region(last, [0, 0, WIDTH, HEIGHT]));
      assert.equal(await demo.output(), NORMAL_START + ALLOCATION);
    });

    await t.test('once ended, the page holds back no key, not even the demo\'s', async () => {
      assert.deepEqual(await keysHeldBack(demo.page, [...BROWSER_KEYS, ...DEMO_KEYS]), []);
    });

    assert.deepEqual(demo.problems, []);
    await demo.page.close();
  });

  it('draws plain squares without the sprite; other names in ?without= are ignored', async () => {
    const demo = await openDemo(browser, '?without=particleTGA.tga,dev/null,../icon.bmp');
    await demo.waitForStatus('Running');
    for (const name of ['dev/null', '../icon.bmp']) {
      assert.ok(demo.warnings.some(text => text.includes(`?without=${name}`)),
                `no word in the console on ${name}: ${JSON.stringify(demo.warnings)}`);
    }
    const kept = await demo.page.evaluate(
        () => ['/dev/null', '/icon.bmp'].filter(name => Module.FS.analyzePath(name).exists));
    assert.deepEqual(kept, ['/dev/null', '/icon.bmp']);
    await demo.waitForFrames(FRAMES_TO_FILL);
    assert.equal(await demo.output(), LINES.sprite_missing + ALLOCATIONS);
    const image = await demo.screenshot();
    assertAllStreams(image);
    const flat = flatShare(image, FIRE);
    assert.ok(flat > 0.6, `the particles are not plain squares (${flat.toFixed(2)})`);
    assert.deepEqual(demo.problems, []);
    await demo.page.close();
  });
});

// The WebGL draws of each frame the demo draws (window.drawsPerFrame: the draws
// between one clear of the canvas and the next), and the frame `keep` as its
// canvas's pixels were at the end of that turn (window.keptFrame, RGBA rows
// bottom up), read before the browser shows it.
function watchDraws(page, keep) {
  return page.evaluateOnNewDocument((keep, width, height) => {
    window.drawsPerFrame = [];
    let draws = 0, context = null;
    const getContext = HTMLCanvasElement.prototype.getContext;
    HTMLCanvasElement.prototype.getContext = function(...args) {
      const made = getContext.apply(this, args);
      if (made instanceof WebGLRenderingContext) context = made;
      return made;
    };
    const prototype = WebGLRenderingContext.prototype;
    for (const name of ['drawArrays', 'drawElements']) {
      const draw = prototype[name];
      prototype[name] = function(...args) {
        ++draws;
        return draw.apply(this, args);
      };
    }
    const clear = prototype.clear;
    prototype.clear = function(mask) {
      if (window.Module?.framesDrawn) window.drawsPerFrame.push(draws);
      draws = 0;
      return clear.call(this, mask);
    };
    const request = window.requestAnimationFrame.bind(window);
    window.requestAnimationFrame = callback => request(time => {
      callback(time);
      if (window.keptFrame || window.Module?.framesDrawn !== keep) return;
      const pixels = new Uint8Array(width * height * 4);
      context.readPixels(0, 0, width, height, context.RGBA, context.UNSIGNED_BYTE, pixels);
      window.keptFrame = Array.from(pixels);
    });
  }, keep, WIDTH, HEIGHT);
}

for (const name of BROWSERS) describe(`drawing in few WebGL draws in ${name}`, () => {
  const FRAME = 150;  // the streams have filled, green among them
  let browser;
  before(async () => {
    browser = await launchBrowser(name);
  });
  after(async () => {
    await browser?.close();
  });

  // Frame FRAME of the page at `query`: its pixels and the draws of the frames
  // after the streams filled.
  async function frameOf(query) {
    const page = await browser.browser.newPage();
    const problems = [];
    page.on('pageerror', error => problems.push(error.message));
    page.on('console', message => {
      if (message.type() === 'error') problems.push(message.text());
    });
    await watchDraws(page, FRAME);
    await page.goto(server.url + 'particle-corvane/' + query);
    await page.waitForFunction(() => window.keptFrame, {timeout: 120000, polling: 100});
    const [pixels, draws] = await page.evaluate(() => [window.keptFrame, window.drawsPerFrame]);
    await page.close();
    assert.deepEqual(problems, []);
    return {pixels, draws: draws.slice(FRAMES_TO_FILL, FRAME)};
  }

  it('draws the same pixels as one draw per particle, in one draw per frame', async t => {
    const batched = await frameOf('');
    const unbatched = await frameOf('?unbatched');
    const range = draws => `${Math.min(...draws)}-${Math.max(...draws)}`;
    t.diagnostic(`WebGL draws per frame: ${range(unbatched.draws)} unbatched, ` +
                 `${range(batched.draws)} batched`);
    // One draw per particle when unbatched: the streams hold hundreds.
    assert.ok(Math.min(...unbatched.draws) >= 300, `unbatched: ${unbatched.draws.join(' ')}`);
    // All four emitters share texture, colour mode and blending: one draw.
    assert.ok(Math.max(...batched.draws) <= 1 && Math.min(...batched.draws) === 1,
              `batched: ${batched.draws.join(' ')}`);
    let differing = 0;
    for (let i = 0; i < batched.pixels.length; i += 4) {
      if (batched.pixels.slice(i, i + 4).some((value, k) => value !== unbatched.pixels[i + k])) {
        ++differing;
      }
    }
    assert.equal(differing, 0, `pixels that differ in frame ${FRAME}`);
    assert.ok(batched.pixels.some(value => value > EXPECTED.lit.brighter_than),
              'the frame is dark');
  });
});

describe('the demo in a browser without WebGL', () => {
  let chromium;
  before(async () => {
    chromium = await launchChromium(['--disable-webgl']);
  });
  after(async () => {
    await chromium?.close();
  });

  it('says why and ends with status 1 instead of failing in JavaScript', async () => {
    const demo = await openDemo(chromium);
    await demo.waitForEnd();
    assert.deepEqual(demo.problems, []);
    assert.equal(await demo.status(), 'The demo has ended (exit status 1).');
    const output = await demo.output();
    const noWindow = LINES.no_window.replace(/[.*+?^${}()|[\]\\]/g, '\\$&');
    assert.match(output, new RegExp(`^${noWindow}\\S.*\\n$`));
    assert.equal(output.split('\n').length, 2, 'one line only');
    await demo.page.close();
  });
});

for (const name of BROWSERS) describe(`opening the page in ${name}`, () => {
  let browser;
  before(async () => {
    browser = await launchBrowser(name);
  });
  after(async () => {
    await browser?.close();
  });

  it('opened from disk, says that it must be served over http, and how', async () => {
    const demo = await openDemo(browser, '', pathToFileURL(path.join(folder, 'index.html')).href);
    await demo.waitForStatus('The demo stopped on an error: ', 15000);
    const status = await demo.status();
    assert.match(status, /must be served over http/);
    assert.match(status, /\.\/run\.sh --web/);
    assert.match(status, /any static file server/);
    await demo.page.close();
  });
});

// Chromium alone: the connection is slowed through its DevTools protocol.
describe('loading the page', () => {
  let chromium;
  before(async () => {
    chromium = await launchChromium();
  });
  after(async () => {
    await chromium?.close();
  });

  // 20 kB/s: the page's parts take many seconds. Watched only until the
  // progress has moved twice, which takes about two seconds. The sizes come
  // from the page, so that compressed parts show the same progress.
  for (const {what, plain} of [{what: 'any static server', plain: true},
                               {what: 'compressed by run.sh --web\'s server', plain: false}]) {
  it(`shows the download's progress over a slow connection: ${what}`, async () => {
    const site = plain ? server : await serve(installed, {plain});
    const page = await chromium.browser.newPage();
    const network = await page.createCDPSession();
    await network.send('Network.enable');
    await network.send('Network.emulateNetworkConditions',
                       {offline: false, latency: 0, downloadThroughput: 20000, uploadThroughput: -1});
    const encodings = [];
    page.on('response', response => encodings.push(response.headers()['content-encoding']));
    await page.goto(site.url + 'particle-corvane/', {waitUntil: 'domcontentloaded'});
    const expected = ['data', 'wasm', 'js'].reduce((sum, kind) => sum + fs.statSync(partOf(folder, kind)).size, 0);
    const seen = [];
    for (let waited = 0; waited < 20000 && seen.length < 3; waited += 100) {
      const status = await page.$eval('#status', e => e.textContent);
      // The page's own text until the first bytes have come.
      const beforeTotal = status === 'Loading\u2026';
      if (!beforeTotal && status !== seen.at(-1)?.status) {
        const progress = /^Loading: (\d+) of (\d+) kB \((\d+) %\)$/.exec(status);
        assert.ok(progress, `status line while loading: ${status}`);
        // Whole kB and per cent, each rounded down from the bytes: `got` kB
        // are 1000 * got to 1000 * got + 999 bytes, whose per cents are the
        // ones the line may show.
        const [got, total, percent] = progress.slice(1).map(Number);
        assert.equal(total, Math.floor(expected / 1000), `kB in all: ${status}`);
        const percentOf = bytes => Math.floor(100 * bytes / expected);
        assert.ok(percent >= percentOf(1000 * got) && percent <= percentOf(1000 * got + 999),
                  `${status}: ${got} kB are ${percentOf(1000 * got)} to ` +
                  `${percentOf(1000 * got + 999)} % of ${expected} bytes`);
        seen.push({status, got});
      }
      await new Promise(resolve => setTimeout(resolve, 100));
    }
    assert.equal(seen.length, 3, `progress seen: ${JSON.stringify(seen)}`);
    assert.ok(seen[0].got < seen[1].got && seen[1].got < seen[2].got, JSON.stringify(seen));
    assert.equal(encodings.includes('gzip'), !plain, `encodings: ${encodings}`);
    await page.close();
    if (!plain) await site.stop();
  });
  }
});

// fileURLToPath, not .pathname: the URL's path is percent-encoded (a space is %20).
const SCREENSHOT_SCRIPT = fileURLToPath(new URL('../../web/screenshot.mjs', import.meta.url));
const ICON = fileURLToPath(new URL('../../data/icon.bmp', import.meta.url));

// Runs web/screenshot.mjs on `url`; resolves to {status, output, saved}.
function takeScreenshot(url, seconds) {
  const picture = path.join(fs.mkdtempSync(path.join(os.tmpdir(), 'corvane-shot-')), 'shot.png');
  return new Promise((resolve, reject) => {
    const args = [SCREENSHOT_SCRIPT, url, picture, ...(seconds ? [String(seconds)] : [])];
    const script = spawn(process.execPath, args, {stdio: ['ignore', 'pipe', 'pipe']});
    // Ended with its block should its case fail before the script does.
    const running = kept({close: () => new Promise(done => {
      if (script.exitCode !== null || script.signalCode !== null) return done();
      script.once('close', done);
      script.kill('SIGTERM');
    })});
    let output = '';
    script.stdout.on('data', chunk => output += chunk);
    script.stderr.on('data', chunk => output += chunk);
    script.on('error', reject);
    script.on('close', status => {
      running.close();
      const saved = fs.existsSync(picture) ? fs.readFileSync(picture) : null;
      fs.rmSync(path.dirname(picture), {recursive: true, force: true});
      resolve({status, output, saved});
    });
  });
}

// Copies of the installed page, each with one fault, served side by side.
const data = site => partOf(site, 'data');
const OTHER = 'other-version';  // the same page staged as version 0.0.1
// The part of the other version put in place of this one's, as a server or
// a cache that mixes two versions would hand it out.
const mixed = kind => site => fs.copyFileSync(partOf(path.join(site, '..', OTHER), kind),
                                              partOf(site, kind));
const CASES = [
  {site: 'no-data', damage: site => fs.rmSync(data(site)),
   reason: /^particle-corvane\.[0-9a-f]{16}\.data could not be loaded \(HTTP 404\b/},
  {site: 'short-data', damage: site => fs.truncateSync(data(site), fs.statSync(data(site)).size >> 1),
   reason: /^particle-corvane\.[0-9a-f]{16}\.data is damaged: it has \d+ bytes where \d+ were expected/},
  ...['data', 'wasm', 'js'].map(kind => ({
    site: `${kind}-of-another-version`, damage: mixed(kind),
    reason: new RegExp(`^particle-corvane\\.[0-9a-f]{16}\\.${kind} is from another version of the ` +
                       `page \\(0\\.0\\.1, build [0-9a-f]{16}; this page is ${VERSION.replace(/\./g, '\\.')}, ` +
                       'build [0-9a-f]{16}\\): reload the page$'),
  })),
  // A BMP of zeros is no image to the browser. The icon is found by its bytes:
  // the packager's order of files differs between Emscripten versions.
  {site: 'bad-icon', damage: site => {
     const bytes = fs.readFileSync(data(site));
     const icon = fs.readFileSync(ICON);
     const at = bytes.indexOf(icon);
     assert.ok(at >= 0, 'the icon is packed as it stands');
     bytes.fill(0, at, at + icon.length);
     fs.writeFileSync(data(site), bytes);
   }, reason: /^the packaged file \/icon\.bmp could not be read/},
  {site: 'no-script', damage: site => fs.rmSync(partOf(site, 'js')),
   reason: /^particle-corvane\.[0-9a-f]{16}\.js could not be loaded/},
];

// Serves the damaged copies for the block that calls it: resolves, in its
// before hooks, the server it returns ({url, stop}).
function serveDamagedPages() {
  const sites = {};
  let root;
  before(async () => {
    root = fs.mkdtempSync(path.join(os.tmpdir(), 'corvane-web-damaged-'));
    stageOtherVersion(path.join(root, OTHER), '0.0.1');
    for (const {site, damage} of CASES) {
      fs.cpSync(folder, path.join(root, site), {recursive: true});
      damage(path.join(root, site));
    }
    // A page that stays in its loading state, as one would behind a stalled server.
    fs.mkdirSync(path.join(root, 'stuck'));
    fs.writeFileSync(path.join(root, 'stuck', 'index.html'),
                     '<canvas id="canvas"></canvas><textarea id="output"></textarea>' +
                     '<p id="status" data-state="loading">Downloading data... (335/335)</p>');
    Object.assign(sites, await serve(root));
  });
  after(async () => {
    await sites.stop?.();
    if (root) fs.rmSync(root, {recursive: true, force: true});
  });
  return sites;
}

for (const name of BROWSERS) describe(`the page with damaged, missing or mixed files in ${name}`, () => {
  const sites = serveDamagedPages();
  let browser;
  before(async () => {
    browser = await launchBrowser(name);
  });
  after(async () => {
    await browser?.close();
  });

  for (const {site, reason} of CASES) {
    it(`says so within seconds: ${site}`, async () => {
      const demo = await openDemo(browser, '', `${sites.url}${site}/`);
      await demo.waitForStatus('The demo stopped on an error: ', 15000);
      const status = await demo.status();
      assert.match(status.replace('The demo stopped on an error: ', ''), reason);
      assert.equal(await demo.output(), '', 'the program\'s output box');
      await demo.page.close();
    });
  }
});

describe('the screenshot script of run.sh --web', () => {
  const sites = serveDamagedPages();
  // What ./run.sh --web runs (it drives Chromium): a picture only of a demo
  // that is running.
  const SCREENSHOTS = [
    {site: 'particle-corvane/', server: () => server, saved: true},
    {site: 'no-data/', server: () => sites, saved: false},
    {site: 'stuck/', server: () => sites, seconds: 3, saved: false},
  ];
  for (const {site, server: host, seconds, saved} of SCREENSHOTS) {
    it(`screenshot script: ${saved ? 'a picture' : 'no picture, a failure'} for ${site}`, async () => {
      const result = await takeScreenshot(host().url + site, seconds);
      assert.equal(result.status === 0, saved, result.output);
      assert.equal(result.saved !== null, saved, 'picture saved');
      if (saved) assert.equal(decodePng(result.saved).width, 672);
    });
  }
});

// What a visitor without a keyboard at hand, or on another page, or holding a
// key down, does. Chromium alone: a phone's screen and touch, and the keyboard's
// auto-repeat, are emulated through its DevTools protocol.
describe('every visitor', () => {
  let chromium;
  before(async () => {
    chromium = await launchChromium();
  });
  after(async () => {
    await chromium?.close();
  });

  const GREEN_GONE = [0, 100, 250, 300];

  it('in a frame of another page: a click on the canvas gives the demo the keyboard', async () => {
    const page = await chromium.browser.newPage();
    const problems = [];
    page.on('console', message => message.type() === 'error' && problems.push(message.text()));
    page.on('pageerror', error => problems.push(error.message));
    await page.setViewport({width: 760, height: 700});
    // The embedding page is of another origin than the demo's.
    await page.setContent(`<p>An embedding page</p><iframe src="${server.url}particle-corvane/" ` +
                          'width="700" height="600" title="The demo"></iframe>');
    const frame = page.frames().find(f => f.url().startsWith(server.url));
    assert.ok(frame, 'no frame of the demo');
    const demo = demoIn(page, frame, problems, []);
    await demo.waitForStatus('Running');
    await demo.waitForFrames(FRAMES_TO_FILL);

    // Before the click the keys go to the embedding page.
    await page.keyboard.press('KeyG');
    await demo.waitForFrames(30);
    assertAllStreams(await demo.screenshot());

    const box = await (await frame.$('#canvas')).boundingBox();
    await page.mouse.click(box.x + box.width / 2, box.y + box.height / 2);
    await page.keyboard.press('KeyG');
    await demo.waitForFrames(30);
    const image = await demo.screenshot();
    assertDark(image, GREEN_GONE, 'green stream switched off');
    assertAllStreams(image, {withGreen: false});
    assert.equal(await demo.output(), NORMAL_START);
    assert.deepEqual(problems, []);
    await page.close();
  });

  it('on a phone: the page fits at 4:3, and taps switch green off and on and end the demo', async () => {
    const demo = await openDemo(chromium, '', null, {viewport: {
      width: 390, height: 844, deviceScaleFactor: 3, isMobile: true, hasTouch: true}});
    await demo.waitForStatus('Running');
    const layout = await demo.page.evaluate(() => {
      const box = element => {
        const {left, right, width, height} = element.getBoundingClientRect();
        return {left, right, width, height};
      };
      const texts = [...document.querySelectorAll('body *')].filter(
          e => [...e.childNodes].some(n => n.nodeType === Node.TEXT_NODE && n.textContent.trim()));
      return {
        innerWidth, scrollWidth: document.documentElement.scrollWidth,
        canvas: box(document.getElementById('canvas')),
        buttons: [...document.querySelectorAll('button')].map(box),
        smallestFont: Math.min(...texts.map(e => parseFloat(getComputedStyle(e).fontSize))),
      };
    });
    assert.equal(layout.innerWidth, 390, 'the page is laid out for the phone\'s width');
    assert.ok(layout.scrollWidth <= 390, `the page is ${layout.scrollWidth} px wide`);
    const {canvas} = layout;
    assert.ok(canvas.left >= 0 && canvas.right <= 390 && canvas.width >= 340, JSON.stringify(canvas));
    assert.ok(Math.abs(canvas.height - canvas.width * 0.75) <= 1, JSON.stringify(canvas));
    assert.equal(layout.buttons.length, 2);
    for (const button of layout.buttons) {
      assert.ok(button.left >= 0 && button.right <= 390 && button.height >= 44, JSON.stringify(button));
    }
    assert.ok(layout.smallestFont >= 12, `text of ${layout.smallestFont} px`);

    await demo.waitForFrames(FRAMES_TO_FILL);
    assertAllStreams(await demo.screenshot());
    await demo.page.tap('#green-key');
    await demo.waitForFrames(30);
    assertDark(await demo.screenshot(), GREEN_GONE, 'green stream switched off');
    assert.equal(await demo.output(), NORMAL_START);
    await demo.page.tap('#green-key');
    await demo.waitForFrames(FRAMES_TO_FILL);
    assertAllStreams(await demo.screenshot());
    assert.equal(await demo.output(), NORMAL_START + ALLOCATION, 'one press, one switch');
    await demo.page.tap('#end-key');
    await demo.waitForEnd();
    assert.equal(await demo.status(), 'The demo has ended (exit status 0).');
    assert.deepEqual(await demo.page.$$eval('button', all => all.map(b => b.disabled)), [true, true]);
    assert.deepEqual(demo.problems, []);
    await demo.page.close();
  });

  it('a held g is one press, as on the desktop', async () => {
    const demo = await openDemo(chromium);
    await demo.waitForStatus('Running');
    await demo.waitForFrames(FRAMES_TO_FILL);
    await demo.page.evaluate(() => {
      window.repeats = 0;
      window.addEventListener('keydown', event => window.repeats += event.repeat, true);
    });
    // The keyboard's auto-repeat: keydowns marked as repeats, a frame apart.
    await demo.page.keyboard.down('KeyG');
    for (let i = 0; i < 15; ++i) {
      await demo.waitForFrames(1);
      await demo.page.keyboard.down('KeyG');
    }
    await demo.page.keyboard.up('KeyG');
    assert.equal(await demo.page.evaluate(() => window.repeats), 15, 'repeats sent');
    await demo.waitForFrames(30);
    assertDark(await demo.screenshot(), GREEN_GONE, 'green stream switched off');
    assert.equal(await demo.output(), NORMAL_START, 'green was switched on again');
    await demo.page.keyboard.press('KeyG');
    await demo.waitForFrames(20);
    assert.equal(await demo.output(), NORMAL_START + ALLOCATION);
    assert.deepEqual(demo.problems, []);
    await demo.page.close();
  });
});

for (const name of BROWSERS) describe(`under a strict Content-Security-Policy in ${name}`, () => {
  const POLICY = "script-src 'self' 'wasm-unsafe-eval'";
  let browser, strict;
  before(async () => {
    browser = await launchBrowser(name);
    strict = await serve(installed, {headers: [`Content-Security-Policy: ${POLICY}`]});
  });
  after(async () => {
    await browser?.close();
    await strict?.stop();
  });

  it(`runs with ${POLICY}: its lines, the four streams, no violation`, async () => {
    const response = await fetch(strict.url + 'particle-corvane/');
    assert.equal(response.headers.get('content-security-policy'), POLICY);
    const demo = await openDemo(browser, '', strict.url + 'particle-corvane/');
    await demo.waitForStatus('Running', 30000);
    await demo.waitForFrames(FRAMES_TO_FILL);
    assert.equal(await demo.output(), NORMAL_START);
    assertAllStreams(await demo.screenshot());
    assert.deepEqual(demo.problems, []);  // a violation is a console error
    await demo.page.close();
  });
});

// Version A served by ./run.sh --web's server for an hour and visited, then
// this build (C) copied over it, A's parts left in place.
for (const name of BROWSERS) describe(`an upgrade on a server with a deployer's headers in ${name}`, () => {
  let browser, root, site;
  before(async () => {
    browser = await launchBrowser(name);
    root = fs.mkdtempSync(path.join(os.tmpdir(), 'corvane-web-upgrade-'));
    stageOtherVersion(path.join(root, 'live'), '0.0.1');
    const anHourAgo = Date.now() / 1000 - 3600;
    for (const name of fs.readdirSync(path.join(root, 'live'))) {
      fs.utimesSync(path.join(root, 'live', name), anHourAgo, anHourAgo);
    }
    site = await serve(path.join(root, 'live'), {plain: false});
  });
  after(async () => {
    await browser?.close();
    await site?.stop();
    if (root) fs.rmSync(root, {recursive: true, force: true});
  });

  it('the next reload runs the new version whole', async () => {
    const demo = await openDemo(browser, '', site.url);
    await demo.waitForStatus('Running');
    const shown = () => demo.page.$eval('#version', e => e.textContent);
    assert.match(await shown(), /^Particle Corvane 0\.0\.1 \(build [0-9a-f]{16}\)$/);
    fs.cpSync(folder, path.join(root, 'live'), {recursive: true});
    await demo.page.reload();
    await demo.waitForStatus('Running');
    assert.equal(await shown(), `Particle Corvane ${VERSION} (build ${buildOf(folder)})`);
    await demo.waitForFrames(FRAMES_TO_FILL);
    assert.equal(await demo.output(), NORMAL_START);
    assertAllStreams(await demo.screenshot());
    assert.deepEqual(demo.problems, []);
    await demo.page.close();
  });
});

// A cache that kept a broken part under its build's name, which promises that
// it never changes: each case serves a copy of the page whose part is broken
// with a deployer's headers (kept for a year), so that the browser keeps it;
// the part is then mended on the server, and the next load runs whole.
for (const name of BROWSERS) describe(`a part kept broken in the cache in ${name}`, () => {
  const CASES = [
    {kind: 'wasm', harm: bytes => bytes.subarray(0, bytes.length >> 1)},
    {kind: 'data', harm: () => Buffer.alloc(0)},
    {kind: 'js', harm: bytes => bytes.subarray(0, bytes.length - 100)},
  ];
  let browser, root, site;
  before(async () => {
    browser = await launchBrowser(name);
    root = fs.mkdtempSync(path.join(os.tmpdir(), 'corvane-web-poisoned-'));
    for (const {kind, harm} of CASES) {
      fs.cpSync(folder, path.join(root, kind), {recursive: true});
      const part = partOf(path.join(root, kind), kind);
      fs.writeFileSync(part, harm(fs.readFileSync(part)));
    }
    site = await serve(root, {plain: false});
  });
  after(async () => {
    await browser?.close();
    await site?.stop();
    if (root) fs.rmSync(root, {recursive: true, force: true});
  });

  for (const {kind} of CASES) {
    it(`a broken .${kind} in the cache is fetched again, and the page runs`, async () => {
      const demo = await openDemo(browser, '', `${site.url}${kind}/`);
      await demo.waitForStatus('The demo stopped on an error: ', 30000);
      assert.match(await demo.status(), /is damaged/);
      const broken = fs.statSync(partOf(path.join(root, kind), kind)).size;
      // Mended on the server as an install does it: the whole file at once.
      const temporary = path.join(root, `.${kind}.mending`);
      fs.copyFileSync(partOf(folder, kind), temporary);
      fs.renameSync(temporary, partOf(path.join(root, kind), kind));
      // The browser still has the broken bytes: the first fetch of the next
      // load hands them over, unasked, from its cache.
      const cached = await demo.page.evaluate(async url => {
        const response = await fetch(url, {cache: 'force-cache'});
        return (await response.arrayBuffer()).byteLength;
      }, path.basename(partOf(folder, kind)));
      assert.equal(cached, broken, 'the browser did not keep the broken part');
      demo.problems.length = 0;  // the first load's error
      await demo.page.reload();
      await demo.waitForStatus('Running', 30000);
      await demo.waitForFrames(FRAMES_TO_FILL);
      assert.equal(await demo.output(), NORMAL_START);
      assertAllStreams(await demo.screenshot());
      assert.deepEqual(demo.problems, []);
      await demo.page.close();
    });
  }

  it('a page whose own script never runs says so within seconds', async () => {
    const broken = path.join(root, 'no-page-script');
    fs.cpSync(folder, broken, {recursive: true});
    fs.writeFileSync(path.join(broken, `page.${buildOf(broken)}.js`), '');
    const demo = await openDemo(browser, '', `${site.url}no-page-script/`);
    const shown = () => demo.page.evaluate(() => {
      const note = document.getElementById('stalled');
      return note && getComputedStyle(note).visibility === 'visible' ? note.textContent : null;
    });
    assert.equal(await shown(), null, 'shown at once');
    await demo.page.waitForFunction(() => {
      const note = document.getElementById('stalled');
      return note && getComputedStyle(note).visibility === 'visible';
    }, {timeout: 20000});
    assert.match(await shown(), /reload it past the\s+browser's cache/);
    await demo.page.close();
  });
});

// Pages that ask for the canvas's WebGL context to be lost, as a reset of the
// graphics would take it.
for (const name of BROWSERS) describe(`a lost WebGL context in ${name}`, () => {
  let browser;
  before(async () => {
    browser = await launchBrowser(name);
  });
  after(async () => {
    await browser?.close();
  });

  for (const query of ['', '?unbatched']) {
    it(`stops the loop and says how to start again${query && ', drawing unbatched'}`, async () => {
      const demo = await openDemo(browser, query);
      await demo.waitForStatus('Running');
      await demo.waitForFrames(30);
      await demo.page.evaluate(() => {
        const canvas = document.getElementById('canvas');
        const context = canvas.getContext('webgl') || canvas.getContext('webgl2');
        context.getExtension('WEBGL_lose_context').loseContext();
      });
      await demo.waitForStatus('The demo stopped: ', 15000);
      assert.match(await demo.status(), /WebGL context was lost\)\. Reload the page to start it again\.$/);
      const frames = await demo.frames();
      // Thirty animation frames of the page's own: the demo draws in none.
      await demo.page.evaluate(() => new Promise(resolve => {
        let turns = 0;
        const turn = () => ++turns === 30 ? resolve() : requestAnimationFrame(turn);
        requestAnimationFrame(turn);
      }));
      assert.equal(await demo.frames(), frames, 'frames drawn after the loss');
      assert.deepEqual(await demo.page.$$eval('button', all => all.map(b => b.disabled)), [true, true]);
      assert.deepEqual(await keysHeldBack(demo.page, [...BROWSER_KEYS, ...DEMO_KEYS]), []);
      assert.deepEqual(demo.problems, []);
      await demo.page.close();
    });
  }
});

// What a visitor at the keyboard, or with a screen reader, or without
// JavaScript, or who asks for less motion, meets.
for (const name of BROWSERS) describe(`every visitor at the keyboard in ${name}`, () => {
  let browser;
  before(async () => {
    browser = await launchBrowser(name);
  });
  after(async () => {
    await browser?.close();
  });

  it('Enter held on "Green off / on" is one press, as a held g', async () => {
    const demo = await openDemo(browser);
    await demo.waitForStatus('Running');
    await demo.waitForFrames(FRAMES_TO_FILL);
    await demo.page.focus('#green-key');
    await demo.page.evaluate(() => {
      window.repeats = 0;
      window.addEventListener('keydown', event => window.repeats += event.repeat, true);
    });
    await demo.page.keyboard.down('Enter');
    for (let i = 0; i < 15; ++i) {
      await demo.waitForFrames(1);
      await demo.page.keyboard.down('Enter');
    }
    await demo.page.keyboard.up('Enter');
    assert.equal(await demo.page.evaluate(() => window.repeats), 15, 'repeats sent');
    await demo.waitForFrames(30);
    assertDark(await demo.screenshot(), GREEN_SWITCH.off_area, 'green stream switched off');
    assert.equal(await demo.output(), NORMAL_START, 'green was switched on again');
    await demo.page.keyboard.press('Enter');
    await demo.waitForFrames(20);
    assert.equal(await demo.output(), NORMAL_START + ALLOCATION);
    assert.deepEqual(demo.problems, []);
    await demo.page.close();
  });

  it('"End the demo" from the keyboard leaves the focus on the status line, a live region', async () => {
    const demo = await openDemo(browser);
    await demo.waitForStatus('Running');
    await demo.page.focus('#green-key');
    await demo.page.keyboard.press('Tab');
    assert.equal(await demo.page.evaluate(() => document.activeElement.id), 'end-key');
    await demo.page.keyboard.press('Enter');
    await demo.waitForEnd();
    assert.equal(await demo.status(), 'The demo has ended (exit status 0).');
    assert.equal(await demo.page.evaluate(() => document.activeElement.id), 'status');
    assert.deepEqual(await demo.page.$eval('#status', e => [e.getAttribute('role'), e.ariaLive]),
                     ['status', 'polite'], 'the status line is no live region');
    assert.deepEqual(demo.problems, []);
    await demo.page.close();
  });
});

// Chromium alone: JavaScript and the preference for less motion are set
// through its DevTools protocol.
describe('every visitor, whatever the browser is set to', () => {
  let chromium;
  before(async () => {
    chromium = await launchChromium();
  });
  after(async () => {
    await chromium?.close();
  });

  it('with JavaScript off, the page says that the demo needs it', async () => {
    const page = await chromium.browser.newPage();
    await page.setJavaScriptEnabled(false);
    await page.goto(server.url + 'particle-corvane/');
    const text = await page.evaluate(() => document.body.innerText);
    assert.match(text, /allow\s+JavaScript for this page and reload it/);
    assert.doesNotMatch(text, /Loading/);
    await page.close();
  });

  it('asking for less motion, the demo waits for its start button, then runs', async () => {
    const page = await chromium.browser.newPage();
    await page.emulateMediaFeatures([{name: 'prefers-reduced-motion', value: 'reduce'}]);
    const problems = [];
    page.on('console', message => message.type() === 'error' && problems.push(message.text()));
    page.on('pageerror', error => problems.push(error.message));
    await countAnimationFrames(page);
    await page.goto(server.url + 'particle-corvane/');
    const demo = demoIn(page, page.mainFrame(), problems, []);
    await demo.waitForStatus('Ready');
    assert.match(await demo.status(), /Start the demo/);
    // Nothing of the program has started: no script of it, no frame.
    assert.equal(await page.evaluate(
        () => document.querySelectorAll('script[src^="particle-corvane."]').length), 0);
    assert.equal(await demo.frames(), undefined);
    await page.focus('#start');
    await page.keyboard.press('Enter');
    await demo.waitForStatus('Running');
    assert.equal(await page.$('#start'), null, 'the start button stays');
    assert.equal(await page.evaluate(() => document.activeElement.id), 'canvas');
    await demo.waitForFrames(FRAMES_TO_FILL);
    assert.equal(await demo.output(), NORMAL_START);
    assertAllStreams(await demo.screenshot());
    await page.keyboard.press('KeyG');
    await demo.waitForFrames(30);
    assertDark(await demo.screenshot(), GREEN_SWITCH.off_area, 'green stream switched off');
    assert.deepEqual(problems, []);
    await page.close();
  });
});

// This build served with a deployer's headers and visited, then the folder
// put back to an older build (0.0.1) whose files keep their older times, as
// `cmake --install` keeps a build's times: the next reload runs the older one.
for (const name of BROWSERS) describe(`a rollback on a server with a deployer's headers in ${name}`, () => {
  let browser, root, site;
  before(async () => {
    browser = await launchBrowser(name);
    root = fs.mkdtempSync(path.join(os.tmpdir(), 'corvane-web-rollback-'));
    stageOtherVersion(path.join(root, 'older'), '0.0.1');
    const aDayAgo = Date.now() / 1000 - 86400;
    for (const name of fs.readdirSync(path.join(root, 'older'))) {
      fs.utimesSync(path.join(root, 'older', name), aDayAgo, aDayAgo);
    }
    fs.cpSync(folder, path.join(root, 'live'), {recursive: true});
    site = await serve(path.join(root, 'live'), {plain: false});
  });
  after(async () => {
    await browser?.close();
    await site?.stop();
    if (root) fs.rmSync(root, {recursive: true, force: true});
  });

  it('the next reload runs the older version whole', async () => {
    const demo = await openDemo(browser, '', site.url);
    await demo.waitForStatus('Running');
    const shown = () => demo.page.$eval('#version', e => e.textContent);
    assert.equal(await shown(), `Particle Corvane ${VERSION} (build ${buildOf(folder)})`);
    fs.cpSync(path.join(root, 'older'), path.join(root, 'live'),
              {recursive: true, preserveTimestamps: true});
    await demo.page.reload();
    await demo.waitForStatus('Running');
    assert.match(await shown(), /^Particle Corvane 0\.0\.1 \(build [0-9a-f]{16}\)$/);
    await demo.waitForFrames(FRAMES_TO_FILL);
    assert.equal(await demo.output(), NORMAL_START);
    assert.deepEqual(demo.problems, []);
    await demo.page.close();
  });
});
