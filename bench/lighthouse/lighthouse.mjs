// Lighthouse's four scores for the page, on the desktop and on a phone, from
// the npm lighthouse pinned in bench/lighthouse/package-lock.json (install it there
// with `npm ci --ignore-scripts`) and Debian's chromium
// (CHROME_PATH, /usr/bin/chromium unless set). Prints each round's scores, the
// median of the rounds, and the audits that lost points. Performance depends
// on the machine's load, which is printed with it; nothing is asserted.
//   node bench/lighthouse/lighthouse.mjs [--rounds N] URL      a page already served
//   node bench/lighthouse/lighthouse.mjs [--rounds N] FOLDER   the installed page's folder,
//                                                    served as ./run.sh --web does
import fs from 'node:fs';
import {createRequire} from 'node:module';
import os from 'node:os';
import path from 'node:path';

import * as chromeLauncher from 'chrome-launcher';
import lighthouse from 'lighthouse';
import desktopConfig from 'lighthouse/core/config/desktop-config.js';

import {serve} from '../../web/headless.mjs';

const CHROME_PATH = process.env.CHROME_PATH || '/usr/bin/chromium';
// As the browser test runs it: headless, software WebGL, no traffic of its own.
const FLAGS = ['--headless', '--no-sandbox', '--use-angle=swiftshader', '--enable-unsafe-swiftshader',
               '--disable-quic', '--no-first-run', '--disable-background-networking',
               '--disable-component-update', '--disable-sync'];
const CATEGORIES = ['performance', 'accessibility', 'best-practices', 'seo'];
const LIGHTHOUSE_VERSION = JSON.parse(fs.readFileSync(
    createRequire(import.meta.url).resolve('lighthouse/package.json'))).version;

const args = process.argv.slice(2);
let rounds = 1;
if (args[0] === '--rounds') {
  rounds = Number(args[1]);
  args.splice(0, 2);
}
if (args.length !== 1 || !(rounds >= 1)) {
  console.error('usage: node bench/lighthouse/lighthouse.mjs [--rounds N] URL|FOLDER');
  process.exit(2);
}

async function audit(url, formFactor) {
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'corvane-lighthouse-'));
  const chrome = await chromeLauncher.launch(
      {chromePath: CHROME_PATH, chromeFlags: [...FLAGS], userDataDir: profile});
  try {
    const config = formFactor === 'desktop' ? desktopConfig : undefined;
    const result = await lighthouse(url, {port: chrome.port, output: 'json', logLevel: 'error',
                                          onlyCategories: CATEGORIES}, config);
    const {categories, audits} = result.lhr;
    const scores = CATEGORIES.map(name => Math.round(100 * categories[name].score));
    // Audits that count and lost points, by category.
    const lost = CATEGORIES.map(name => categories[name].auditRefs
        .filter(ref => ref.weight > 0 && audits[ref.id].score !== null && audits[ref.id].score < 1)
        .map(ref => `${ref.id}${audits[ref.id].displayValue ? ` (${audits[ref.id].displayValue})` : ''}`));
    return {scores, lost};
  } finally {
    chrome.kill();
    fs.rmSync(profile, {recursive: true, force: true});
  }
}

const median = values => [...values].sort((a, b) => a - b)[Math.floor((values.length - 1) / 2)];

const target = args[0];
const served = /^https?:/.test(target) ? null : await serve(path.resolve(target), {plain: false});
const url = served ? served.url : target;
try {
  console.log(`Lighthouse ${LIGHTHOUSE_VERSION} ` +
              `on ${CHROME_PATH}, ${url}, ${rounds} round(s); load average ${os.loadavg()[0].toFixed(1)}`);
  console.log('form      round  perf  a11y  best  seo');
  for (const formFactor of ['desktop', 'mobile']) {
    const runs = [];
    for (let round = 1; round <= rounds; ++round) {
      const run = await audit(url, formFactor);
      runs.push(run);
      console.log(`${formFactor.padEnd(8)}  ${String(round).padStart(5)}  ` +
                  run.scores.map(s => String(s).padStart(4)).join('  ') +
                  `   (load ${os.loadavg()[0].toFixed(1)})`);
    }
    const medians = CATEGORIES.map((_, i) => median(runs.map(run => run.scores[i])));
    console.log(`${formFactor.padEnd(8)}  median  ${medians.map(s => String(s).padStart(4)).join('  ')}`);
    const last = runs.at(-1).lost;
    CATEGORIES.forEach((name, i) => {
      if (last[i].length) console.log(`  ${name} lost points on: ${last[i].join(', ')}`);
    });
  }
} finally {
  await served?.stop();
}
