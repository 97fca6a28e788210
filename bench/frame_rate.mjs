// The frames a second the demo draws in a browser (software WebGL), against
// the browser's own frame clock: a control page that only asks for animation
// frames, in the same browser. The demo page's count is the page's own count of
// frames drawn (one buffer swap each), not its animation frames: a turn of the
// loop that comes sooner than 12 ms after the last frame began draws nothing,
// and under load such turns are many. The two pages alternate, a few seconds
// each, so that both see the same load of a shared machine; each round prints
// its ratio and the load average.
//   node bench/frame_rate.mjs URL [ROUNDS]
// URL?unbatched measures the page drawing one WebGL draw per particle.
// CORVANE_BROWSER=firefox measures Debian's firefox-esr (it needs DISPLAY: it has
// WebGL only with a window).
import os from 'node:os';

import {countAnimationFrames, launchBrowser} from '../web/headless.mjs';

const [url, rounds = '5'] = process.argv.slice(2);
const SECONDS = 3;

// Per second over SECONDS: each count that `read` gives, as an array.
async function perSecond(page, read) {
  const before = await page.evaluate(read);
  const started = Date.now();
  await new Promise(resolve => setTimeout(resolve, SECONDS * 1000));
  const after = await page.evaluate(read);
  const elapsed = Date.now() - started;
  return after.map((count, i) => (count - before[i]) * 1000 / elapsed);
}

async function open(browser, target) {
  const page = await browser.browser.newPage();
  await countAnimationFrames(page);
  await page.goto(target);
  return page;
}

const median = list => [...list].sort((a, b) => a - b)[Math.floor(list.length / 2)];
const load = () => os.loadavg()[0].toFixed(1);

const browser = await launchBrowser(process.env.CORVANE_BROWSER || 'chromium');
try {
  const drawn = [], clock = [], ratios = [];
  for (let round = 0; round < Number(rounds); ++round) {
    const loadBefore = load();
    let page = await open(browser, url);
    // The streams have filled; a page without the count fails here.
    await page.waitForFunction(() => window.Module?.framesDrawn >= 60, {timeout: 60000});
    const [frames, turns] =
        await perSecond(page, () => [Module.framesDrawn, window.animationFrames]);
    await page.close();

    page = await open(browser, 'about:blank');
    await page.evaluate(() => requestAnimationFrame(function again() {
      requestAnimationFrame(again);
    }));
    const [ticks] = await perSecond(page, () => [window.animationFrames]);
    await page.close();
    drawn.push(frames);
    clock.push(ticks);
    ratios.push(frames / ticks);
    console.log(`round ${round + 1}: demo ${frames.toFixed(1)} frames drawn/s ` +
                `(${turns.toFixed(1)} animation frames/s), frame clock ${ticks.toFixed(1)}/s, ` +
                `ratio ${ratios.at(-1).toFixed(2)}, load average ${loadBefore}-${load()}`);
  }
  console.log(`median of ${rounds}: demo ${median(drawn).toFixed(1)} frames drawn/s, frame ` +
              `clock ${median(clock).toFixed(1)}/s, ratio ${median(ratios).toFixed(2)} ` +
              `(rounds ${Math.min(...ratios).toFixed(2)}-${Math.max(...ratios).toFixed(2)})`);
} finally {
  await browser.close();
}
