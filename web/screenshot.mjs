// Saves a picture of the whole page about three seconds after the demo has
// started, from headless Chromium, and prints what the program printed.
//   node web/screenshot.mjs URL OUTPUT.png
import {launchChromium} from './headless.mjs';

const [url, output] = process.argv.slice(2);
if (!url || !output) {
  console.error('usage: node web/screenshot.mjs URL OUTPUT.png');
  process.exit(2);
}

const chromium = await launchChromium();
try {
  const page = await chromium.browser.newPage();
  await page.setViewport({width: 672, height: 480});
  await page.goto(url);
  await page.waitForFunction(() => document.getElementById('status').textContent !== 'Loading…',
                             {timeout: 60000});
  await new Promise(resolve => setTimeout(resolve, 3000));
  await page.screenshot({path: output, fullPage: true});
  process.stdout.write(await page.$eval('#output', e => e.value));
  console.log(`(${await page.$eval('#status', e => e.textContent)})`);
} finally {
  await chromium.close();
}
