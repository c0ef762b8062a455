// render.mjs runs the browser's WebAssembly engine from the command line. For the same input,
// settings and seed it must write what the native tovrel-render writes, within 1e-5 (the
// engine there uses vector kernels, the WebAssembly the exact scalar forms): every factory
// preset and the heaviest setting, at the renderer's block size and at the worklet's 128,
// with a synced tempo and another seed, mono in and out and mono widened to stereo, a preset
// file, and a 24-bit input, which both must write back as 24 bits.

import { describe, it, before } from "node:test";
import assert from "node:assert/strict";
import { readFile, writeFile } from "node:fs/promises";
import path from "node:path";
import {
  DEMO_DIR, HEAVIEST, NATIVE_RENDER, NATIVE_DEMO_SIGNAL, RENDER_MJS, SAMPLE_RATE, TIMEOUT,
  demoModule, inTemporaryFolder, largestDifference, loadEngine, run, testSignal,
} from "./harness.js";

const TOLERANCE = 1e-5;

const { readWav, writeWav } = await demoModule("node/wav.mjs");
const factoryPresets = JSON.parse(await readFile(path.join(DEMO_DIR, "demo/factory-presets.json"), "utf8")).map((p) => p.name);

// Renders with both renderers into the folder; { native, browser } as read back.
async function renderBoth(folder, input, args, env) {
  const outputs = {};
  for (const [name, command] of [["native", [NATIVE_RENDER]], ["browser", [process.execPath, RENDER_MJS]]]) {
    const output = path.join(folder, `${name}.wav`);
    const [program, ...programArgs] = command;
    await run(program, [...programArgs, input, output, ...args], { env });
    outputs[name] = readWav(await readFile(output));
  }
  return outputs;
}

describe("render.mjs against tovrel-render", () => {
  let signal;
  before(async () => {
    signal = await testSignal();
  }, TIMEOUT);

  const cases = [
    ...factoryPresets.map((name) => ({ name: `preset ${name}`, args: ["--preset", name] })),
    { name: "the heaviest setting", args: HEAVIEST },
    { name: "the heaviest setting in 128-sample blocks", args: [...HEAVIEST, "--block", "128"] },
    { name: "synced at 92 bpm, random shape, seed 7", args: ["--preset", "cassette lo-fi", "--set", "wobble_sync=on", "--bpm", "92", "--seed", "7"] },
    { name: "mono", channels: 1, args: ["--preset", "Thick Vocals"] },
    { name: "mono widened to stereo", channels: 1, args: ["--preset", "Supersaw Synth", "--channels", "2", "--block", "333"] },
    { name: "a preset file", presetFile: { parameters: { blend: 0.25, mix: 0.8, unison_voices: 1, wobble_shape: 0.5, delay: 0.3 } }, args: [] },
    { name: "24-bit input", bits: 24, args: ["--preset", "Hybrid Wobble Unison", "--set", "unison_dist=Random"] },
  ];

  for (const { name, args, channels = 2, bits = 32, presetFile } of cases) {
    it(`writes what tovrel-render writes: ${name}`, TIMEOUT, () =>
      inTemporaryFolder(async (folder) => {
        const input = path.join(folder, "in.wav");
        await writeFile(input, writeWav({ sampleRate: SAMPLE_RATE, bitsPerSample: bits, channels: signal.slice(0, channels) }));
        const extra = [];
        if (presetFile) {
          await writeFile(path.join(folder, "preset.json"), JSON.stringify(presetFile));
          extra.push("--preset-file", path.join(folder, "preset.json"));
        }
        // A home of their own: no user preset of the machine's gets in.
        const env = { ...process.env, HOME: folder, XDG_DATA_HOME: path.join(folder, "data") };
        const { native, browser } = await renderBoth(folder, input, [...args, ...extra], env);

        assert.equal(browser.sampleRate, native.sampleRate);
        assert.equal(browser.bitsPerSample, native.bitsPerSample);
        assert.equal(browser.isFloat, native.isFloat);
        const difference = largestDifference(browser.channels, native.channels);
        console.log(`  ${name}: largest difference ${difference.toExponential(2)}`);
        // A 24-bit file may round a sample the other way.
        assert.ok(difference <= TOLERANCE + (bits === 24 ? 2 ** -23 : 0), `largest difference ${difference}`);
      }),
    );
  }

  it("refuses what tovrel-render refuses, saying why", TIMEOUT, () =>
    inTemporaryFolder(async (folder) => {
      const input = path.join(folder, "in.wav");
      await writeFile(input, writeWav({ sampleRate: SAMPLE_RATE, bitsPerSample: 16, channels: [new Float32Array(100)] }));
      for (const [args, message] of [
        [["--set", "blend=50"], "blend = 50 is out of range (0 to 1, or 0% to 100%)"],
        [["--set", "chorus=1"], "unknown parameter 'chorus'"],
        [["--preset", "No Such Preset"], "no preset is called 'No Such Preset'"],
        [["--block", "0"], "--block expects a whole number of samples from 1 to 65536, got '0'"],
      ]) {
        const failed = await run(process.execPath, [RENDER_MJS, input, path.join(folder, "out.wav"), ...args]).catch((error) => error);
        assert.equal(failed.code, 1, args.join(" "));
        assert.match(failed.stderr, new RegExp(message.replace(/[.*+?^${}()|[\]\\]/g, "\\$&")));
      }
    }),
  );
});

describe("the demo loops", () => {
  it("begin with the demo synthesiser's own phrase", TIMEOUT, () =>
    inTemporaryFolder(async (folder) => {
      const file = path.join(folder, "phrase.wav");
      await run(NATIVE_DEMO_SIGNAL, [file]);
      const phrase = readWav(await readFile(file));
      const engine = await loadEngine();
      const loop = engine.demoLoop(0, phrase.sampleRate, 120, { ringing: true });
      // The file holds it in 24 bits.
      assert.ok(largestDifference(loop, phrase.channels) <= 2 ** -23);
    }),
  );
});
