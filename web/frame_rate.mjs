// Frames a second of the demo in headless Chromium (software WebGL), measured
// against the browser's own frame clock: a page that only asks for animation
// frames. The two alternate, a few seconds each, so that both see the same load
// of a shared machine.
//   node web/frame_rate.mjs URL [ROUNDS]
import {countAnimationFrames, launchChromium} from './headless.mjs';

const [url, rounds = '3'] = process.argv.slice(2);
const SECONDS = 3;

async function framesPerSecond(page) {
  const before = await page.evaluate(() => window.animationFrames);
  const started = Date.now();
  await new Promise(resolve => setTimeout(resolve, SECONDS * 1000));
  const frames = (await page.evaluate(() => window.animationFrames)) - before;
  return frames * 1000 / (Date.now() - started);
}

async function open(chromium, target) {
  const page = await chromium.browser.newPage();
  await countAnimationFrames(page);
  await page.goto(target);
  return page;
}

const chromium = await launchChromium();
try {
  const demo = [], clock = [];
  for (let round = 0; round < Number(rounds); ++round) {
    let page = await open(chromium, url);
    await page.waitForFunction(() => window.animationFrames >= 60, {timeout: 60000});  // filled
    demo.push(await framesPerSecond(page));
    await page.close();

    page = await open(chromium, 'about:blank');
    await page.evaluate(() => requestAnimationFrame(function again() {
      requestAnimationFrame(again);
    }));
    clock.push(await framesPerSecond(page));
    await page.close();
    console.log(`round ${round + 1}: demo ${demo.at(-1).toFixed(1)} frames/s, ` +
                `browser's frame clock ${clock.at(-1).toFixed(1)} frames/s`);
  }
  const median = list => [...list].sort((a, b) => a - b)[Math.floor(list.length / 2)];
  console.log(`median: demo ${median(demo).toFixed(1)} frames/s, frame clock ` +
              `${median(clock).toFixed(1)} frames/s, ratio ${(median(demo) / median(clock)).toFixed(2)}`);
} finally {
  await chromium.close();
}
