// The show's web page in a real browser (Debian's Chromium, headless, ANGLE
// on Mesa's llvmpipe), served from the loopback address:
//   - the song rendered by the page's audio worklet offline is the pinned WAV;
//   - the live page, once clicked, plays the native render's first seconds;
//   - frames at chosen show times match tarsk-capture's of the same size;
//   - the scenes change at the scene table's times;
//   - no console error; without WebGL2, with a shader that fails or with the
//     sound blocked, the page says so.
// Usage: node page-test.mjs WEB_DIR CAPTURE   (CAPTURE: the native tarsk-capture,
// which draws the reference frames and renders the reference song)
import {execFileSync} from 'node:child_process';
import {createServer} from 'node:http';
import {mkdtempSync, readFileSync, rmSync, statSync} from 'node:fs';
import {tmpdir} from 'node:os';
import {extname, join, normalize} from 'node:path';
import {chromium} from 'playwright-core';

const [webDir, capture] = process.argv.slice(2);
if (!webDir || !capture) {
  console.error('usage: node page-test.mjs WEB_DIR CAPTURE');
  process.exit(2);
}

// sha256sum of `tarsk-capture --wav`, the whole song as 16-bit PCM.
const kSongWavSha256 = 'c542a4f90da66d914c1b0840c61a7ad0ee0a7347a700be2d65289e5c944b3542';
const kSampleRate = 44100;
const kWavHeaderBytes = 44;
const kLiveSeconds = 10;
const kFrameSize = {w: 320, h: 180};
const kFrameTimes = [12, 60, 120, 150];
// ANGLE on llvmpipe against Mesa's desktop GL: the same shaders, compiled by
// another front end, round a little differently. Root-mean-square difference
// over all channels, in levels of 255; and the share of pixels off by more
// than kPixelLevels in some channel.
const kMaxRmsLevels = 3.0;
const kPixelLevels = 24;
const kMaxOffPixels = 0.02;
const kSceneSeconds = [22, 77, 40, 40];

const kMimeTypes = {
  '.html': 'text/html', '.js': 'text/javascript', '.wasm': 'application/wasm',
  '.png': 'image/png', '.wav': 'audio/wav',
};

// The native capture's song.wav and frame-T.png, in a fresh folder.
function makeReferences() {
  const folder = mkdtempSync(join(tmpdir(), 'tarsk-web-ref-'));
  execFileSync(capture, ['--wav', join(folder, 'song.wav')], {stdio: 'pipe'});
  for (const time of kFrameTimes) {
    execFileSync(capture, ['--png', join(folder, `frame-${time}.png`), '--time', String(time),
                           '--size', `${kFrameSize.w}x${kFrameSize.h}`], {stdio: 'pipe'});
  }
  return folder;
}

// The page's folder at /, the reference files at /ref/.
function serve() {
  const server = createServer((request, response) => {
    const path = normalize(decodeURIComponent(new URL(request.url, 'http://x').pathname));
    const [root, rest] = path.startsWith('/ref/') ? [refDir, path.slice(5)] : [webDir, path.slice(1)];
    try {
      const body = readFileSync(join(root, rest || 'tarsk.html'));
      response.writeHead(200, {'Content-Type': kMimeTypes[extname(rest)] || 'application/octet-stream'});
      response.end(body);
    } catch {
      console.log(`not found: ${request.url}`);
      response.writeHead(404);
      response.end();
    }
  });
  return new Promise((resolve) => server.listen(0, '127.0.0.1', () => resolve(server)));
}

let passed = 0;
let failed = 0;
const startTime = Date.now();
function check(name, ok, detail) {
  if (ok) ++passed; else ++failed;
  const seconds = ((Date.now() - startTime) / 1000).toFixed(0);
  console.log(`${ok ? 'ok  ' : 'FAIL'} ${name}${detail ? ': ' + detail : ''} [${seconds} s]`);
}

// Console errors and uncaught exceptions of a page.
function watchErrors(page) {
  const errors = [];
  page.on('console', (message) => { if (message.type() === 'error') errors.push(message.text()); });
  page.on('pageerror', (error) => errors.push(error.message));
  return errors;
}

async function waitForReady(page) {
  await page.waitForFunction(() => document.getElementById('start').textContent === 'Click to start' ||
                                    document.getElementById('message').style.display === 'flex',
                             null, {timeout: 120000});
}

// How far the page's frame at time is from the reference frame at refTime.
function compareFrame(page, time, refTime) {
  return page.evaluate(async ({time, refTime, w, h, pixelLevels}) => {
      const image = new Image();
      image.src = `/ref/frame-${refTime}.png`;
      await image.decode();
      const canvas2d = document.createElement('canvas');
      canvas2d.width = w;
      canvas2d.height = h;
      const context2d = canvas2d.getContext('2d');
      context2d.drawImage(image, 0, 0);
      const want = context2d.getImageData(0, 0, w, h).data;
      // Drawn and read in one task, before the browser shows the frame.
      Module._tarskDrawAt(time);
      const gl = document.getElementById('canvas').getContext('webgl2');
      const got = new Uint8Array(w * h * 4);
      gl.readPixels(0, 0, w, h, gl.RGBA, gl.UNSIGNED_BYTE, got);
      let squares = 0, off = 0;
      for (let y = 0; y < h; ++y) {
        for (let x = 0; x < w; ++x) {
          const a = ((h - 1 - y) * w + x) * 4, b = (y * w + x) * 4;
          let worst = 0;
          for (let c = 0; c < 3; ++c) {
            const d = got[a + c] - want[b + c];
            squares += d * d;
            worst = Math.max(worst, Math.abs(d));
          }
          if (worst > pixelLevels) ++off;
        }
      }
      let mean = 0;
      for (let i = 0; i < got.length; i += 4) mean += got[i] + got[i + 1] + got[i + 2];
      return {rms: Math.sqrt(squares / (w * h * 3)), off: off / (w * h), mean: mean / (w * h * 3)};
    }, {time, refTime, ...kFrameSize, pixelLevels: kPixelLevels});
}

const frameMatches = (stats) => stats.rms <= kMaxRmsLevels && stats.off <= kMaxOffPixels;

async function checkFrames(page) {
  const renderer = await page.evaluate(() => {
    const gl = document.getElementById('canvas').getContext('webgl2');
    const info = gl.getExtension('WEBGL_debug_renderer_info');
    return info ? gl.getParameter(info.UNMASKED_RENDERER_WEBGL) : gl.getParameter(gl.RENDERER);
  });
  console.log(`drawing with: ${renderer}`);
  for (const time of kFrameTimes) {
    const stats = await compareFrame(page, time, time);
    const detail = `rms ${stats.rms.toFixed(2)} levels, ${(stats.off * 100).toFixed(2)} % pixels off, ` +
                   `mean ${stats.mean.toFixed(1)}`;
    check(`frame at ${time} s matches tarsk-capture`,
          frameMatches(stats) && stats.mean > 1, detail);
  }
  // The comparison must tell one scene's frame from another's.
  const wrong = await compareFrame(page, kFrameTimes[0], kFrameTimes[1]);
  check('a frame of another time does not match', !frameMatches(wrong), `rms ${wrong.rms.toFixed(2)} levels`);
}

async function checkScenes(page) {
  const wrong = [];
  let start = 0;
  for (let i = 0; i <= kSceneSeconds.length; ++i) {
    const want = i < kSceneSeconds.length ? i : -1;
    const [before, at] = await page.evaluate((t) => [Module._tarskSceneAt(t - 0.001), Module._tarskSceneAt(t)], start);
    if (at !== want || (i > 0 && before !== i - 1)) wrong.push(`${start} s: ${before} then ${at}`);
    start += kSceneSeconds[i] || 0;
  }
  check('scenes change at the scene table\'s times', wrong.length === 0, wrong.join(', '));
}

async function checkOfflineSong(page, frames) {
  const digest = await page.evaluate(async ({frames, rate, headerBytes}) => {
    const samples = await window.tarskRenderOffline(frames);
    const dataBytes = samples.byteLength;
    // The 16-bit stereo PCM header that tarsk-capture --wav writes.
    const header = new DataView(new ArrayBuffer(headerBytes));
    const text = (offset, value) => [...value].forEach((c, i) => header.setUint8(offset + i, c.charCodeAt(0)));
    text(0, 'RIFF'); header.setUint32(4, headerBytes - 8 + dataBytes, true); text(8, 'WAVE');
    text(12, 'fmt '); header.setUint32(16, 16, true); header.setUint16(20, 1, true);
    header.setUint16(22, 2, true); header.setUint32(24, rate, true);
    header.setUint32(28, rate * 4, true); header.setUint16(32, 4, true);
    header.setUint16(34, 16, true); text(36, 'data'); header.setUint32(40, dataBytes, true);
    const wav = new Uint8Array(headerBytes + dataBytes);
    wav.set(new Uint8Array(header.buffer), 0);
    wav.set(new Uint8Array(samples.buffer), headerBytes);
    const hash = new Uint8Array(await crypto.subtle.digest('SHA-256', wav));
    return Array.from(hash, (b) => b.toString(16).padStart(2, '0')).join('');
  }, {frames, rate: kSampleRate, headerBytes: kWavHeaderBytes});
  check('the worklet\'s offline render of the song is the pinned WAV', digest === kSongWavSha256, digest);
}

async function checkLive(page) {
  await page.click('#start');
  await page.waitForFunction(() => window.tarskSound.recording, null, {timeout: (kLiveSeconds + 60) * 1000});
  const result = await page.evaluate(async (headerBytes) => {
    const recorded = new Uint8Array(window.tarskSound.recording.buffer);
    const native = new Uint8Array(await (await fetch('/ref/song.wav')).arrayBuffer());
    let firstDifference = -1;
    for (let i = 0; i < recorded.length && firstDifference < 0; ++i) {
      if (recorded[i] !== native[headerBytes + i]) firstDifference = i;
    }
    return {bytes: recorded.length, firstDifference, clock: Module.tarskAudioSeconds(),
            notes: Module._tarskNotesPassed()};
  }, kWavHeaderBytes);
  check(`the live page's first ${kLiveSeconds} s equal the native render`,
        result.bytes === kLiveSeconds * kSampleRate * 4 && result.firstDifference < 0,
        `${result.bytes} bytes, first difference at ${result.firstDifference}`);
  check('the note tables follow the sound', result.notes > 0, `${result.notes} note events passed`);
  check('the show clock follows the sound', result.clock >= kLiveSeconds - 1 && result.clock < kLiveSeconds + 30,
        `${result.clock.toFixed(2)} s`);
}

// Pages a browser spoils before the show's script runs, and what each must say.
const kSpoiledPages = [
  {
    name: 'without WebGL2',
    spoil: () => {
      const getContext = HTMLCanvasElement.prototype.getContext;
      HTMLCanvasElement.prototype.getContext = function(type, ...rest) {
        return type === 'webgl2' ? null : getContext.call(this, type, ...rest);
      };
    },
    click: false,
    says: 'This page needs WebGL 2',
  },
  {
    name: 'with a shader that does not compile',
    spoil: () => {
      const parameter = WebGL2RenderingContext.prototype.getShaderParameter;
      WebGL2RenderingContext.prototype.getShaderParameter = function(shader, name) {
        return name === this.COMPILE_STATUS ? false : parameter.call(this, shader, name);
      };
    },
    click: false,
    says: 'did not build in this browser',
  },
  {
    name: 'with the sound blocked',
    spoil: () => {
      Object.defineProperty(AudioContext.prototype, 'state', {get: () => 'suspended'});
      AudioContext.prototype.resume = () => Promise.resolve();
    },
    click: true,
    says: 'The browser blocked the sound',
  },
];

async function checkSpoiledPages(browserContext, base) {
  for (const spoiled of kSpoiledPages) {
    const page = await browserContext.newPage();
    await page.addInitScript(spoiled.spoil);
    await page.goto(`${base}/tarsk.html?w=64&h=36`);
    await waitForReady(page);
    if (spoiled.click) await page.click('#start');
    const shown = () => {
      const box = document.getElementById('message');
      return box.style.display === 'flex' ? box.textContent : '';
    };
    const text = await page.waitForFunction(shown, null, {timeout: 60000}).then((h) => h.jsonValue(), () => '');
    check(`${spoiled.name} the page says so`, text.includes(spoiled.says), text);
    await page.close();
  }
}

const refDir = makeReferences();
const server = await serve();
const base = `http://127.0.0.1:${server.address().port}`;
const profile = mkdtempSync(join(tmpdir(), 'tarsk-chromium-'));
const browserContext = await chromium.launchPersistentContext(profile, {
  executablePath: '/usr/bin/chromium',
  headless: true,
  args: ['--no-sandbox', '--use-angle=gl-egl', '--ignore-gpu-blocklist',
         '--disable-background-networking', '--disable-component-update', '--disable-sync',
         '--no-first-run', '--disable-quic'],
});
try {
  const songFrames = (statSync(join(refDir, 'song.wav')).size - kWavHeaderBytes) / 4;
  const page = await browserContext.newPage();
  const errors = watchErrors(page);
  await page.goto(`${base}/tarsk.html?w=${kFrameSize.w}&h=${kFrameSize.h}&record=${kLiveSeconds}`);
  await waitForReady(page);
  await checkFrames(page);
  await checkScenes(page);
  await checkOfflineSong(page, songFrames);
  await checkLive(page);
  check('no console error', errors.length === 0, errors.join(' | '));
  await checkSpoiledPages(browserContext, base);
} catch (error) {
  check('the page test ran to its end', false, error.message);
} finally {
  await browserContext.close();
  server.close();
  rmSync(profile, {recursive: true, force: true});
  rmSync(refDir, {recursive: true, force: true});
}
console.log(`web: ${passed} passed, ${failed} failed`);
process.exit(failed ? 1 : 0);
