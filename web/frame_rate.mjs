// The frames a second the demo draws in headless Chromium (software WebGL),
// against the browser's own frame clock: a control page that only asks for
// animation frames. The demo page's count is the page's own count of frames
// drawn (one buffer swap each), not its animation frames: a turn of the loop
// that comes sooner than 12 ms after the last frame began draws nothing, and
// under load such turns are many. The two pages alternate, a few seconds each,
// so that both see the same load of a shared machine.
//   node web/frame_rate.mjs URL [ROUNDS]
import {countAnimationFrames, launchChromium} from './headless.mjs';

const [url, rounds = '3'] = process.argv.slice(2);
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

async function open(chromium, target) {
  const page = await chromium.browser.newPage();
  await countAnimationFrames(page);
  await page.goto(target);
  return page;
}

const median = list => [...list].sort((a, b) => a - b)[Math.floor(list.length / 2)];

const chromium = await launchChromium();
try {
  const drawn = [], turns = [], clock = [];
  for (let round = 0; round < Number(rounds); ++round) {
    let page = await open(chromium, url);
    // The streams have filled; a page without the count fails here.
    await page.waitForFunction(() => window.Module?.framesDrawn >= 60, {timeout: 60000});
    const [frames, animationFrames] =
        await perSecond(page, () => [Module.framesDrawn, window.animationFrames]);
    drawn.push(frames);
    turns.push(animationFrames);
    await page.close();

    page = await open(chromium, 'about:blank');
    await page.evaluate(() => requestAnimationFrame(function again() {
      requestAnimationFrame(again);
    }));
    clock.push((await perSecond(page, () => [window.animationFrames]))[0]);
    await page.close();
    console.log(`round ${round + 1}: demo ${drawn.at(-1).toFixed(1)} frames drawn/s ` +
                `(${turns.at(-1).toFixed(1)} animation frames/s), ` +
                `browser's frame clock ${clock.at(-1).toFixed(1)} frames/s`);
  }
  console.log(`median: demo ${median(drawn).toFixed(1)} frames drawn/s ` +
              `(${median(turns).toFixed(1)} animation frames/s), frame clock ` +
              `${median(clock).toFixed(1)} frames/s, ratio drawn/clock ` +
              `${(median(drawn) / median(clock)).toFixed(2)}`);
} finally {
  await chromium.close();
}
