// The browser build, installed with `cmake --install` and served as any static
// site would be: the installed files, and in each browser of BROWSERS what the
// page prints, the four streams in their colours and places, `g` off and on,
// Escape ending the loop, the browser's own keys, the run without the sprite,
// the frame drawn in one WebGL draw, pixel for pixel as in one draw per
// particle, the damaged data file and the page opened from disk; in Chromium
// alone, what needs its own flags or its DevTools protocol: the run without
// WebGL, the page over a slow connection, and the screenshot script of
// `./run.sh --web`, which drives Chromium. Every page's console must stay free
// of errors. No frame rate is asserted: the test waits for a number
// of frames drawn, counted, never for a time.
//   node tests/web/browser_test.mjs BUILD_WEB_DIR    (cmake from PATH; DISPLAY
//                                                     for firefox-esr's window)
import assert from 'node:assert/strict';
import {execFileSync, spawn} from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import {fileURLToPath, pathToFileURL} from 'node:url';
import {after, before, describe, it} from 'node:test';

import {countAnimationFrames, launchBrowser, launchChromium, serve} from '../../web/headless.mjs';
import {decodePng} from './png.mjs';

const buildFolder = path.resolve(process.argv[2] || 'build-web');
// Debian's two browsers: chromium headless, firefox-esr with a window on
// DISPLAY (headless it has no WebGL here).
const BROWSERS = ['chromium', 'firefox'];
const PAGE_FILES = ['index.html', 'particle-corvane.data', 'particle-corvane.js',
                    'particle-corvane.wasm'];

const HEIGHT = 480;
const ALLOCATION = 'Memory allocation finished.\n';
const NORMAL_START = 'loadTGA succeeded.\n' + ALLOCATION.repeat(4);
const FRAMES_TO_FILL = 110;  // as many as the desktop shows in its first 1.5 s

// Window areas as the desktop end-to-end tests have them (left, bottom, right,
// top; origin bottom left): where each stream is once it has filled.
const FIRE = [305, 10, 335, 130];
const DOWN_FIRE = [305, 350, 335, 470];
const BLUE = [470, 230, 635, 330];
const GREEN = [5, 150, 170, 250];
const DARK = [[0, 380, 120, 480], [540, 0, 640, 100], [215, 170, 295, 300], [380, 60, 520, 180]];

const warm = c => c[0] > 120 && c[0] >= c[1] && c[0] > 2 * c[2];
const blue = c => c[2] > 100 && c[2] >= c[0] && c[2] >= c[1];
const green = c => c[1] > 100 && c[1] >= c[0] && c[1] >= c[2];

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

function region(image, [left, bottom, right, top]) {
  const pixels = [];
  for (let y = HEIGHT - top; y < HEIGHT - bottom; ++y) {
    for (let x = left; x < right; ++x) pixels.push(image.rgb(x, y));
  }
  return pixels;
}

const lit = pixels => pixels.filter(p => Math.max(...p) > 60);
const mean = pixels => [0, 1, 2].map(i => pixels.reduce((sum, p) => sum + p[i], 0) / pixels.length);

function assertStream(image, area, looksRight, what) {
  const pixels = lit(region(image, area));
  assert.ok(pixels.length >= 15, `${what}: ${pixels.length} lit pixels in ${area}`);
  const colour = mean(pixels);
  assert.ok(looksRight(colour), `${what}: mean colour ${colour.map(Math.round)} in ${area}`);
}

function assertDark(image, area, what) {
  const brightest = Math.max(...region(image, area).map(p => Math.max(...p)));
  assert.ok(brightest <= 10, `${what}: brightness ${brightest} in ${area}`);
}

function assertAllStreams(image, {withGreen = true} = {}) {
  assertStream(image, FIRE, warm, 'fire');
  assertStream(image, DOWN_FIRE, warm, 'falling fire');
  assertStream(image, BLUE, blue, 'blue stream');
  if (withGreen) assertStream(image, GREEN, green, 'green stream');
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

before(async () => {
  installed = fs.mkdtempSync(path.join(os.tmpdir(), 'corvane-web-install-'));
  execFileSync('cmake', ['--install', buildFolder, '--prefix', installed], {stdio: 'ignore'});
  folder = path.join(installed, 'particle-corvane');
  server = await serve(installed);
});

after(async () => {
  await server?.stop();
  if (installed) fs.rmSync(installed, {recursive: true, force: true});
});

it('installs the page\'s four files into one folder, nothing else', () => {
  assert.deepEqual(filesBelow(installed), PAGE_FILES.map(name => `particle-corvane/${name}`));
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
// new tab. Console errors, uncaught exceptions and warnings are collected for
// the caller to check.
async function openDemo(browser, query = '', site = null) {
  const page = await browser.browser.newPage();
  const problems = [], warnings = [];
  page.on('console', message => {
    if (message.type() === 'error') problems.push(message.text());
    if (message.type() === 'warn' || message.type() === 'warning') warnings.push(message.text());
  });
  page.on('pageerror', error => problems.push(error.message));
  await countAnimationFrames(page);
  await countCanvasClears(page);
  await page.goto((site ?? server.url + 'particle-corvane/') + query);
  const demo = {
    page,
    problems,
    warnings,
    output: () => page.$eval('#output', e => e.value),
    status: () => page.$eval('#status', e => e.textContent),
    turns: () => page.evaluate(() => window.animationFrames),
    // The frames the demo has drawn, as the page counts them.
    frames: () => page.evaluate(() => window.Module?.framesDrawn),
    async waitForFrames(count) {
      const drawn = await demo.frames();
      assert.equal(typeof drawn, 'number', 'the page counts no frames drawn');
      await page.waitForFunction(n => Module.framesDrawn >= n, {timeout: 120000}, drawn + count);
    },
    waitForStatus: (prefix, timeout = 60000) => page.waitForFunction(
        p => document.getElementById('status').textContent.startsWith(p), {timeout}, prefix),
    // Until the program has ended, or the page has shown an error.
    async waitForEnd() {
      for (let waited = 0; waited < 60000 && problems.length === 0; waited += 100) {
        if ((await demo.status()).startsWith('The demo has ended')) return;
        await new Promise(resolve => setTimeout(resolve, 100));
      }
    },
    async screenshot() {
      const canvas = await page.$('#canvas');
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
      assertDark(image, [0, 100, 250, 300], 'green stream switched off');
      assertAllStreams(image, {withGreen: false});
    });

    await t.test('g switches green on: a fresh stream leaves the left edge', async () => {
      await demo.page.keyboard.press('KeyG');
      await demo.waitForFrames(20);
      const image = await demo.screenshot();
      assert.ok(lit(region(image, [0, 200, 80, 280])).length >= 5, 'green stream did not come back');
      assertDark(image, [130, 100, 250, 300], 'green stream after a few frames');
      await demo.waitForFrames(FRAMES_TO_FILL);
      assertAllStreams(await demo.screenshot());
      assert.equal(await demo.output(), NORMAL_START + ALLOCATION);
    });

    await t.test('the browser keeps its own keys: Tab reaches the output', async () => {
      assert.deepEqual(await keysHeldBack(demo.page, BROWSER_KEYS), []);
      await demo.page.keyboard.press('Tab');
      assert.equal(await demo.page.evaluate(() => document.activeElement.id), 'output');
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
      assert.ok(lit(region(later, FIRE)).length >= 15, 'the last frame is gone');
      assert.deepEqual(region(later, [0, 0, 640, 480]), region(last, [0, 0, 640, 480]));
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
    assert.equal(await demo.output(), 'File does not exist.\n' + ALLOCATION.repeat(4));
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
  return page.evaluateOnNewDocument(keep => {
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
      const pixels = new Uint8Array(640 * 480 * 4);
      context.readPixels(0, 0, 640, 480, context.RGBA, context.UNSIGNED_BYTE, pixels);
      window.keptFrame = Array.from(pixels);
    });
  }, keep);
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
    assert.ok(batched.pixels.some(value => value > 60), 'the frame is dark');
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
    assert.match(output, /^Could not open the 640 x 480 OpenGL window: \S.*\n$/);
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
  // progress has moved twice, which takes about two seconds.
  it('shows the download\'s progress over a slow connection', async () => {
    const page = await chromium.browser.newPage();
    const network = await page.createCDPSession();
    await network.send('Network.enable');
    await network.send('Network.emulateNetworkConditions',
                       {offline: false, latency: 0, downloadThroughput: 20000, uploadThroughput: -1});
    await page.goto(server.url + 'particle-corvane/', {waitUntil: 'domcontentloaded'});
    const expected = PAGE_FILES.filter(name => name !== 'index.html')
                         .reduce((sum, name) => sum + fs.statSync(path.join(folder, name)).size, 0);
    const seen = [];
    for (let waited = 0; waited < 20000 && seen.length < 3; waited += 100) {
      const status = await page.$eval('#status', e => e.textContent);
      // The page's own text until the first bytes have come, and bytes alone
      // while a part's headers are still on their way (the parts come side by side).
      const beforeTotal = status === 'Loading\u2026' || /^Loading: \d+ kB$/.test(status);
      if (!beforeTotal && status !== seen.at(-1)?.status) {
        const progress = /^Loading: (\d+) of (\d+) kB \((\d+) %\)$/.exec(status);
        assert.ok(progress, `status line while loading: ${status}`);
        const [got, total, percent] = progress.slice(1).map(Number);
        assert.equal(total, Math.round(expected / 1000), 'kB in all');
        assert.ok(Math.abs(percent - 100 * got / total) <= 1, status);
        seen.push({status, got});
      }
      await new Promise(resolve => setTimeout(resolve, 100));
    }
    assert.equal(seen.length, 3, `progress seen: ${JSON.stringify(seen)}`);
    assert.ok(seen[0].got < seen[1].got && seen[1].got < seen[2].got, JSON.stringify(seen));
    await page.close();
  });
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
    let output = '';
    script.stdout.on('data', chunk => output += chunk);
    script.stderr.on('data', chunk => output += chunk);
    script.on('error', reject);
    script.on('close', status => {
      const saved = fs.existsSync(picture) ? fs.readFileSync(picture) : null;
      fs.rmSync(path.dirname(picture), {recursive: true, force: true});
      resolve({status, output, saved});
    });
  });
}

// Copies of the installed page, each with one fault, served side by side.
describe('the page with damaged or missing files', () => {
  const data = site => path.join(site, 'particle-corvane.data');
  const CASES = [
    {site: 'no-data', damage: site => fs.rmSync(data(site)),
     reason: /^particle-corvane\.data could not be loaded \(HTTP 404\b/},
    {site: 'short-data', damage: site => fs.truncateSync(data(site), fs.statSync(data(site)).size >> 1),
     reason: /^particle-corvane\.data is damaged: it has \d+ bytes where \d+ were expected/},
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
    {site: 'no-script', damage: site => fs.rmSync(path.join(site, 'particle-corvane.js')),
     reason: /^particle-corvane\.js could not be loaded/},
  ];
  let root, sites;
  before(async () => {
    root = fs.mkdtempSync(path.join(os.tmpdir(), 'corvane-web-damaged-'));
    for (const {site, damage} of CASES) {
      fs.cpSync(folder, path.join(root, site), {recursive: true});
      damage(path.join(root, site));
    }
    // A page that stays in its loading state, as one would behind a stalled server.
    fs.mkdirSync(path.join(root, 'stuck'));
    fs.writeFileSync(path.join(root, 'stuck', 'index.html'),
                     '<canvas id="canvas"></canvas><textarea id="output"></textarea>' +
                     '<p id="status" data-state="loading">Downloading data... (335/335)</p>');
    sites = await serve(root);
  });
  after(async () => {
    await sites?.stop();
    if (root) fs.rmSync(root, {recursive: true, force: true});
  });

  for (const name of BROWSERS) describe(`in ${name}`, () => {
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
