// Reports what the browser build weighs and how fast its engine runs, with the native
// renderer beside it: every byte the demo folder serves, and the heaviest setting at
// 128-frame quanta as times real time, in Chromium (an OfflineAudioContext render through the
// worklet), in Node (the engine alone, as render.mjs drives it, and render.mjs from start to
// finish, files read and written) and natively (tovrel-render, files read and written). A
// report, not a test: it checks nothing.
//
//     node bench/browser/benchmark.mjs [SECONDS]      (default 60 seconds of audio)

import { readdir, stat, writeFile } from "node:fs/promises";
import path from "node:path";
import { performance } from "node:perf_hooks";
import {
  DEMO_DIR, HEAVIEST, NATIVE_RENDER, RENDER_MJS, SAMPLE_RATE, demoModule, inTemporaryFolder, launchChromium, loadEngine, run, startServer,
  testSignal,
} from "../../tests/browser/harness.js";

const seconds = Number(process.argv[2] ?? 60);
const { writeWav } = await demoModule("node/wav.mjs");

async function folderBytes(folder) {
  let total = 0;
  for (const entry of await readdir(folder, { withFileTypes: true })) {
    const file = path.join(folder, entry.name);
    total += entry.isDirectory() ? await folderBytes(file) : (await stat(file)).size;
  }
  return total;
}

// The test signal repeated to the length wanted.
async function longSignal() {
  const short = await testSignal();
  const length = seconds * SAMPLE_RATE;
  return short.map((channel) => Float32Array.from({ length }, (_, i) => channel[i % channel.length]));
}

async function timed(fn) {
  const start = performance.now();
  await fn();
  return (performance.now() - start) / 1000;
}

// The best of three, as times real time.
async function speed(fn) {
  let best = Infinity;
  for (let round = 0; round < 3; round++) best = Math.min(best, await timed(fn));
  return seconds / best;
}

const signal = await longSignal();
const bytes = await folderBytes(DEMO_DIR);
console.log(`served: ${bytes} bytes (${(bytes / 1e6).toFixed(2)} MB) in ${DEMO_DIR}`);

await inTemporaryFolder(async (folder) => {
  const input = path.join(folder, "in.wav");
  await writeFile(input, writeWav({ sampleRate: SAMPLE_RATE, bitsPerSample: 32, channels: signal }));
  const args = (output) => [input, path.join(folder, output), ...HEAVIEST, "--block", "128", "--tail", "0"];

  const native = await speed(() => run(NATIVE_RENDER, args("native.wav")));
  const node = await speed(() => run(process.execPath, [RENDER_MJS, ...args("node.wav")]));
  const engine = await loadEngine();
  const nodeEngine = await speed(() => {
    const stream = engine.createStream({ sampleRate: SAMPLE_RATE, blockSize: 128, channels: 2, seed: 1 });
    for (const setting of HEAVIEST.filter((_, i) => i % 2 === 1)) {
      const [id, text] = setting.split("=");
      const index = engine.parameterIndex(id);
      stream.setParameter(index, engine.readValue(index, text).plain);
    }
    stream.playAt(0, 120);
    stream.jumpToSettings();
    for (let position = 0; position < signal[0].length; position += 128) {
      for (let c = 0; c < 2; c++) stream.channel(c).set(signal[c].subarray(position, position + 128));
      stream.playAt(position, 120);
      stream.process(128);
    }
    stream.destroy();
  });

  const server = await startServer();
  const browser = await launchChromium();
  try {
    const page = await browser.newPage();
    await page.goto(`${server.url}/`);
    await page.waitForFunction(() => window.tovrelDemo !== undefined);
    // The heaviest setting on the page's plug-in, as the command line gives it.
    await page.evaluate((settings) => {
      const { plugin, engine } = window.tovrelDemo;
      for (const setting of settings) {
        const [id, text] = setting.split("=");
        const index = plugin.indexOf(id);
        plugin.setPlain(index, engine.readValue(index, text).plain);
      }
    }, HEAVIEST.filter((_, i) => i % 2 === 1));
    // Noise the length of the render, made before the clock starts.
    await page.evaluate((length) => {
      let seed = 1;
      const noise = () => (seed = (Math.imul(seed, 1664525) + 1013904223) >>> 0) / 4294967296 - 0.5;
      window.benchmarkSource = [Float32Array.from({ length }, noise), Float32Array.from({ length }, noise)];
    }, seconds * SAMPLE_RATE);
    const chromium = await speed(() =>
      page.evaluate(async () => {
        const { renderOffline } = await import("/demo/audio.js");
        const { module, plugin } = window.tovrelDemo;
        const source = window.benchmarkSource;
        await renderOffline({ module, parameters: plugin.plainValues(), source, length: source[0].length });
      }),
    );
    console.log(`heaviest setting, 128-frame quanta, ${seconds} s of audio at ${SAMPLE_RATE} Hz:`);
    console.log(`  Chromium (OfflineAudioContext, worklet): ${chromium.toFixed(0)}x real time`);
    console.log(`  Node (the engine, as render.mjs runs it): ${nodeEngine.toFixed(0)}x real time`);
    console.log(`  Node (render.mjs, with its files):       ${node.toFixed(0)}x real time`);
    console.log(`  native (tovrel-render, with its files):  ${native.toFixed(0)}x real time`);
  } finally {
    await browser.close();
    await server.close();
  }
});
