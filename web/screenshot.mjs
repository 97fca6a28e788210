// Saves a picture of the whole page about three seconds after the demo has
// started, from headless Chromium, and prints what the program printed. Only a
// demo still running then is pictured: one that failed, ended or never started
// gives no picture, a line on stderr saying why, and a non-zero status (the
// demo's own, when it ended with one).
//   node web/screenshot.mjs URL OUTPUT.png [SECONDS_TO_START]
import fs from 'node:fs';

import {launchChromium} from './headless.mjs';

const [url, output, secondsToStart = '60'] = process.argv.slice(2);
if (!url || !output) {
  console.error('usage: node web/screenshot.mjs URL OUTPUT.png [SECONDS_TO_START]');
  process.exit(2);
}

// The state the page shows on its status line (web/index.html).
const readState = page => page.$eval('#status', e => ({
  state: e.dataset.state, text: e.textContent, exitStatus: Number(e.dataset.exitStatus),
}));

// Resolves to the state once the page has left loading, or after the timeout.
async function waitForStart(page) {
  try {
    await page.waitForFunction(() => document.getElementById('status').dataset.state !== 'loading',
                               {timeout: Number(secondsToStart) * 1000});
  } catch (error) {
    if (error.name !== 'TimeoutError') throw error;
  }
  return readState(page);
}

// Written under a name of its own and moved into place, so that a reader of
// OUTPUT never sees half a picture.
function save(picture) {
  const partial = `${output}.${process.pid}.part`;
  fs.writeFileSync(partial, picture);
  fs.renameSync(partial, output);
}

// Pictures the page when the demo runs there. Resolves to null then, or else
// to {why, status}: why there is no picture, and the status to end with.
async function picture(chromium) {
  const page = await chromium.browser.newPage();
  await page.setViewport({width: 672, height: 480});
  await page.goto(url);
  let shown = await waitForStart(page);
  if (shown.state === 'running') {
    await new Promise(resolve => setTimeout(resolve, 3000));
    shown = await readState(page);
  }
  process.stdout.write(await page.$eval('#output', e => e.value));
  console.log(`(${shown.text})`);
  if (shown.state === 'running') {
    save(await page.screenshot({fullPage: true}));
    return null;
  }
  if (shown.state === 'loading') {
    return {why: `The page did not start the demo within ${secondsToStart} s.`, status: 1};
  }
  return {why: 'The demo is not running in the page.', status: shown.exitStatus > 0 ? shown.exitStatus : 1};
}

// Stopped from outside (./run.sh --web on SIGTERM), at any point: the browser
// is closed as it would be at the end (once started, if it was starting), and
// the calls that fail as it goes are no error of their own.
let launching = null, chromium = null, stopping = false;
process.once('SIGTERM', async () => {
  stopping = true;
  const started = await launching?.catch(() => null);
  await started?.close().catch(() => {});
  process.exit(143);
});

let failure;
try {
  launching = launchChromium([], {handleSIGTERM: false});
  chromium = await launching;
  failure = await picture(chromium);
  await chromium.close();
} catch (error) {
  if (stopping) await new Promise(() => {});  // until the handler above exits
  await chromium?.close().catch(() => {});
  throw error;
}
if (failure) {
  console.error(failure.why);
  process.exit(failure.status);
}
