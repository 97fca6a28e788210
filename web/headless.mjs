// Debian's chromium, headless, driven by puppeteer-core, and a static file
// server for the build folder: shared by the browser test and `run.sh --web`.
// Nothing here downloads a browser: puppeteer-core has none of its own and is
// pointed at the system's binary.
import {spawn} from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import readline from 'node:readline';
import {fileURLToPath} from 'node:url';

const puppeteer = await import('puppeteer-core').then(module => module.default, () => {
  throw new Error('puppeteer-core is not installed: run `npm ci --ignore-scripts` in the ' +
                  'project folder (./test.sh and ./run.sh --web do)');
});

export const CHROMIUM = process.env.CORVANE_CHROMIUM || '/usr/bin/chromium';

// Software WebGL (SwiftShader through ANGLE), so that the page draws on machines
// without a GPU; a fresh profile each time, and no traffic of the browser's own.
const FLAGS = [
  '--headless', '--no-sandbox', '--use-angle=swiftshader', '--enable-unsafe-swiftshader',
  '--disable-quic', '--no-first-run', '--disable-background-networking',
  '--disable-component-update', '--disable-sync',
];

// Resolves to {browser, close}; close() also removes the profile. A caller
// that ends the browser itself on SIGTERM says so with handleSIGTERM false:
// puppeteer-core's own handler kills it, which leaves its temporary files.
export async function launchChromium(extraFlags = [], {handleSIGTERM = true} = {}) {
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'corvane-chromium-'));
  const remove = () => fs.rmSync(profile, {recursive: true, force: true});
  // A process ended while the browser starts (SIGTERM) removes it on its way out.
  process.once('exit', remove);
  try {
    // Chromium makes its shared memory as files in TMPDIR, each unlinked once
    // open: one of its processes ended in between, as when the browser is
    // closed while it starts, leaves the file behind. In the profile they go
    // with it once the browser has closed.
    const browser = await puppeteer.launch({
      executablePath: CHROMIUM,
      headless: true,
      handleSIGTERM,
      env: {...process.env, TMPDIR: profile},
      args: [...FLAGS, `--user-data-dir=${profile}`, ...extraFlags],
    });
    const close = async () => {
      try {
        await browser.close();
      } finally {
        remove();
      }
    };
    return {browser, close};
  } catch (error) {
    remove();
    throw error;
  }
}

// Serves `folder` on 127.0.0.1 and a port of its own choosing with web/serve.py:
// as any static server would (plain), adding only `headers` ("Name: value"),
// or, with plain false, as ./run.sh --web serves it, with a deployer's headers.
// Resolves to {url, stop}.
export function serve(folder, {plain = true, headers = []} = {}) {
  const script = fileURLToPath(new URL('serve.py', import.meta.url));
  const args = ['-u', script, folder, ...(plain ? ['--plain'] : []),
                ...headers.flatMap(header => ['--header', header])];
  return new Promise((resolve, reject) => {
    const server = spawn('python3', args, {stdio: ['ignore', 'pipe', 'ignore']});
    server.on('error', reject);
    server.on('exit', code => reject(new Error(`web/serve.py ended with status ${code}`)));
    readline.createInterface({input: server.stdout}).on('line', line => {
      const port = /port (\d+)/.exec(line);
      if (!port) return;
      server.removeAllListeners('exit');
      resolve({url: `http://127.0.0.1:${port[1]}/`,
               stop: () => new Promise(done => { server.once('exit', done); server.kill(); })});
    });
  });
}

// Counts, in window.animationFrames, the animation frames the page hands out
// from its first script on: one per turn of the demo's loop.
export function countAnimationFrames(page) {
  return page.evaluateOnNewDocument(() => {
    window.animationFrames = 0;
    const request = window.requestAnimationFrame.bind(window);
    window.requestAnimationFrame = callback => request(time => {
      ++window.animationFrames;
      callback(time);
    });
  });
}

export const FIREFOX = process.env.CORVANE_FIREFOX || '/usr/bin/firefox-esr';

// 'chromium' (headless) or 'firefox' (Debian's firefox-esr over WebDriver BiDi,
// with a window on DISPLAY: headless it has no WebGL here). Resolves to
// {browser, close}, as launchChromium does.
export async function launchBrowser(name) {
  if (name === 'chromium') return launchChromium();
  if (name !== 'firefox') throw new Error(`no such browser: ${name}`);
  if (!process.env.DISPLAY) throw new Error('firefox-esr draws WebGL only with a window: set DISPLAY');
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'corvane-firefox-'));
  const remove = () => fs.rmSync(profile, {recursive: true, force: true});
  process.once('exit', remove);
  try {
    const browser = await puppeteer.launch({
      browser: 'firefox', executablePath: FIREFOX, headless: false, userDataDir: profile,
      extraPrefsFirefox: {
        // No traffic of the browser's own.
        'network.captive-portal-service.enabled': false, 'app.update.enabled': false,
        'browser.safebrowsing.malware.enabled': false,
        'browser.safebrowsing.phishing.enabled': false,
        // A page opened from disk may read no other file, as in the browser a
        // visitor has (puppeteer's profile lets it read them all).
        'security.fileuri.strict_origin_policy': true,
      },
    });
    return {browser, close: async () => {
      try {
        await browser.close();
      } finally {
        remove();
      }
    }};
  } catch (error) {
    remove();
    throw error;
  }
}
