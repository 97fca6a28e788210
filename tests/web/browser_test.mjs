// The browser build in headless Chromium, served as any static site would be:
// what the page prints, the four streams in their colours and places, `g` off
// and on, Escape ending the loop, the runs without the sprite and without
// WebGL, and a console free of errors. No frame rate is asserted: the test
// waits for a number of frames, counted, never for a time.
//   node tests/web/browser_test.mjs BUILD_WEB_DIR
import assert from 'node:assert/strict';
import path from 'node:path';
import {after, before, describe, it} from 'node:test';

import {countAnimationFrames, launchChromium, serve} from '../../web/headless.mjs';
import {decodePng} from './png.mjs';

const folder = path.resolve(process.argv[2] || 'build-web');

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

let server;

before(async () => {
  server = await serve(folder);
});

after(async () => {
  await server?.stop();
});

// Opens the page in a new tab. Console errors and uncaught exceptions are
// collected for the caller to check.
async function openDemo(chromium, query = '') {
  const page = await chromium.browser.newPage();
  const problems = [];
  page.on('console', message => {
    if (message.type() === 'error') problems.push(message.text());
  });
  page.on('pageerror', error => problems.push(error.message));
  await countAnimationFrames(page);
  await page.goto(server.url + query);
  const demo = {
    page,
    problems,
    output: () => page.$eval('#output', e => e.value),
    status: () => page.$eval('#status', e => e.textContent),
    turns: () => page.evaluate(() => window.animationFrames),
    async waitForTurns(count) {
      const target = (await demo.turns()) + count;
      await page.waitForFunction(n => window.animationFrames >= n, {timeout: 120000}, target);
    },
    waitForStatus: prefix => page.waitForFunction(
        p => document.getElementById('status').textContent.startsWith(p), {timeout: 60000}, prefix),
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

describe('the demo in the browser', () => {
  let chromium;
  before(async () => {
    chromium = await launchChromium();
  });
  after(async () => {
    await chromium?.close();
  });

  it('runs as on the desktop: output, streams, g off and on, Escape', async t => {
    const demo = await openDemo(chromium);
    await demo.waitForStatus('Running');

    await t.test('the four streams in their colours and places', async () => {
      await demo.waitForTurns(FRAMES_TO_FILL);
      assert.equal(await demo.output(), NORMAL_START);
      const image = await demo.screenshot();
      assertAllStreams(image);
      const flat = flatShare(image, FIRE);
      assert.ok(flat < 0.4, `the particles look flat, not like the sprite (${flat.toFixed(2)})`);
    });

    await t.test('g switches green off', async () => {
      await demo.page.keyboard.press('KeyG');
      await demo.waitForTurns(30);
      const image = await demo.screenshot();
      assertDark(image, [0, 100, 250, 300], 'green stream switched off');
      assertAllStreams(image, {withGreen: false});
    });

    await t.test('g switches green on: a fresh stream leaves the left edge', async () => {
      await demo.page.keyboard.press('KeyG');
      await demo.waitForTurns(20);
      const image = await demo.screenshot();
      assert.ok(lit(region(image, [0, 200, 80, 280])).length >= 5, 'green stream did not come back');
      assertDark(image, [130, 100, 250, 300], 'green stream after a few frames');
      await demo.waitForTurns(FRAMES_TO_FILL);
      assertAllStreams(await demo.screenshot());
      assert.equal(await demo.output(), NORMAL_START + ALLOCATION);
    });

    await t.test('Escape ends the loop and leaves the page with the last frame', async () => {
      await demo.page.keyboard.press('Escape');
      await demo.waitForEnd();
      assert.equal(await demo.status(), 'The demo has ended (exit status 0).');
      const turns = await demo.turns();
      const last = await demo.screenshot();
      await new Promise(resolve => setTimeout(resolve, 500));
      assert.equal(await demo.turns(), turns, 'animation frames after the end');
      const later = await demo.screenshot();
      assert.ok(lit(region(later, FIRE)).length >= 15, 'the last frame is gone');
      assert.deepEqual(region(later, [0, 0, 640, 480]), region(last, [0, 0, 640, 480]));
      assert.equal(await demo.output(), NORMAL_START + ALLOCATION);
    });

    assert.deepEqual(demo.problems, []);
    await demo.page.close();
  });

  it('draws plain squares without the sprite', async () => {
    const demo = await openDemo(chromium, '?without=particleTGA.tga');
    await demo.waitForStatus('Running');
    await demo.waitForTurns(FRAMES_TO_FILL);
    assert.equal(await demo.output(), 'File does not exist.\n' + ALLOCATION.repeat(4));
    const image = await demo.screenshot();
    assertAllStreams(image);
    const flat = flatShare(image, FIRE);
    assert.ok(flat > 0.6, `the particles are not plain squares (${flat.toFixed(2)})`);
    assert.deepEqual(demo.problems, []);
    await demo.page.close();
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
