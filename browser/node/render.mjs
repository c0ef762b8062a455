#!/usr/bin/env node
// The offline renderer on the browser's WebAssembly engine: tovrel-render's options for one
// file, and the same path through the engine (settings in place from the first sample, a
// timeline playing from 0 at the tempo, blocks of --block samples), so the same command
// writes the same audio. WAV in and out.

import { readFileSync, readdirSync, writeFileSync, renameSync, rmSync, existsSync } from "node:fs";
import { homedir } from "node:os";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { TovrelEngine } from "./demo/engine.js";
import { readWav, writeWav } from "./node/wav.mjs";

const HERE = path.dirname(fileURLToPath(import.meta.url));
const DEFAULT_BPM = 120;
const MAX_BLOCK = 65536;

const USAGE = `usage: node render.mjs IN.wav OUT.wav [OPTIONS]

Runs IN (WAV, mono or stereo, any rate) through Tovrel's WebAssembly engine and writes OUT.
  --preset NAME        start from a factory or user preset (letter case matters only
                       between names that differ in nothing else)
  --preset-file FILE   start from a preset file
  --set ID=VALUE       set a parameter after the preset, in its own unit or as the
                       editor shows it: --set mix=35 --set blend=50% --set focus_high=12kHz
  --bpm N              the tempo Wobble Sync follows (default 120)
  --channels 2         write stereo from a mono input, widened as on a mono track
  --block N            block size in samples (default 512)
  --tail SECONDS       silence appended after the input (default: enough for the
                       delayed wet signal and its echoes)
  --seed N             seed for the random shape and random voice rates (default 1)
`;

class UsageError extends Error {}

const isNumber = (text) => /^[+]?-?(\d+\.?\d*|\.\d+)([eE][+-]?\d+)?$/.test(text.trim()) && !/^\+-/.test(text.trim());

function wholeNumber(text, low, high) {
  const value = Number(text);
  return isNumber(text) && Number.isInteger(value) && value >= low && value <= high ? value : null;
}

function parseArguments(args) {
  const options = { settings: [], block: 512, seed: 1, bpm: null, tail: null, stereoFromMono: false, preset: null, presetFile: null };
  const positional = [];
  const takesValue = ["--set", "--preset", "--preset-file", "--block", "--tail", "--seed", "--bpm", "--channels"];

  for (let i = 0; i < args.length; i++) {
    const argument = args[i];
    if (argument === "--help" || argument === "-h") return { help: true };
    if (!takesValue.includes(argument)) {
      if (argument.startsWith("-") && argument.length > 1) throw new UsageError(`unknown option '${argument}'`);
      positional.push(argument);
      continue;
    }
    if (i + 1 >= args.length) throw new UsageError(`${argument} needs a value`);
    const value = args[++i];

    switch (argument) {
      case "--set": {
        const id = value.split("=")[0].trim();
        if (!value.includes("=") || id === "") throw new UsageError(`--set expects ID=VALUE, got '${value}'`);
        options.settings.push([id, value.slice(value.indexOf("=") + 1).trim()]);
        break;
      }
      case "--preset":
        options.preset = value;
        break;
      case "--preset-file":
        options.presetFile = value;
        break;
      case "--block":
        options.block = wholeNumber(value, 1, MAX_BLOCK);
        if (options.block === null) throw new UsageError(`--block expects a whole number of samples from 1 to ${MAX_BLOCK}, got '${value}'`);
        break;
      case "--tail":
        options.tail = isNumber(value) ? Number(value) : NaN;
        if (!(options.tail >= 0 && options.tail <= 3600)) throw new UsageError(`--tail expects seconds from 0 to 3600, got '${value}'`);
        break;
      case "--seed":
        options.seed = wholeNumber(value, -9e15, 9e15);
        if (options.seed === null) throw new UsageError(`--seed expects a whole number, got '${value}'`);
        break;
      case "--bpm":
        options.bpm = isNumber(value) ? Number(value) : NaN;
        if (!(options.bpm >= 1 && options.bpm <= 999)) throw new UsageError(`--bpm expects beats per minute from 1 to 999, got '${value}'`);
        break;
      case "--channels":
        if (value.trim() !== "2") throw new UsageError(`--channels takes 2 (stereo from a mono input), got '${value}'`);
        options.stereoFromMono = true;
        break;
    }
  }

  if (options.preset !== null && options.presetFile !== null) throw new UsageError("use either --preset or --preset-file, not both");
  if (positional.length !== 2) {
    throw new UsageError(positional.length < 2 ? "expected an input and an output file" : `too many file names: '${positional[2]}'`);
  }
  [options.input, options.output] = positional;
  return options;
}

// ---- presets ---------------------------------------------------------------------------------

// The values a preset file sets, as loading it does: known IDs, finite numbers, within 0 to 1.
function presetValues(json) {
  if (json === null || typeof json !== "object" || Array.isArray(json)) return null;
  const values = new Map();
  for (const [id, value] of Object.entries(json.parameters ?? {})) {
    const number = typeof value === "boolean" ? Number(value) : typeof value === "string" ? parseFloat(value) : value;
    if (typeof number === "number" && Number.isFinite(number)) values.set(id, Math.min(1, Math.max(0, number)));
  }
  return values;
}

function readJson(file) {
  try {
    return JSON.parse(readFileSync(file, "utf8"));
  } catch {
    return null;
  }
}

// The user's own presets, where the plug-in keeps them.
function userPresets() {
  const data = process.env.XDG_DATA_HOME || path.join(homedir(), ".local/share");
  const folder = path.join(data, "Tovrel/Presets/User");
  if (!existsSync(folder)) return [];
  return readdirSync(folder)
    .filter((file) => file.endsWith(".json"))
    .map((file) => ({ name: file.slice(0, -5), file: path.join(folder, file) }));
}

// Exactly, else the one preset named so in another letter case.
function findPreset(name) {
  const factory = JSON.parse(readFileSync(path.join(HERE, "demo/factory-presets.json"), "utf8"));
  const listed = [...factory.map((preset) => ({ name: preset.name, values: new Map(Object.entries(preset.parameters)) }))];
  for (const user of userPresets()) if (!listed.some((preset) => preset.name === user.name)) listed.push(user);

  const exact = listed.find((preset) => preset.name === name);
  const alike = listed.filter((preset) => preset.name.toLocaleLowerCase() === name.toLocaleLowerCase());
  const found = exact ?? (alike.length === 1 ? alike[0] : null);
  if (found === null) {
    throw new Error(
      alike.length === 0
        ? `no preset is called '${name}'`
        : `'${name}' could be any of the presets '${alike.map((p) => p.name).sort().join("', '")}', which differ only in letter case: give the name exactly`,
    );
  }
  if (found.values) return found.values;
  const values = presetValues(readJson(found.file));
  if (values === null) throw new Error(`could not load preset '${found.name}': its file is not a preset (a JSON object)`);
  return values;
}

// ---- rendering -------------------------------------------------------------------------------

// Every parameter's plain value, as the plug-in's parameters hold them after the preset and
// the settings: each set as a normalised value, and read back through its range.
function settingsFor(engine, options) {
  const normalised = engine.parameterTable().map((description) => description.defaultNormalised);
  let preset = null;
  if (options.preset !== null) preset = findPreset(options.preset);
  if (options.presetFile !== null) {
    if (!existsSync(options.presetFile)) throw new Error(`preset file '${path.resolve(options.presetFile)}' does not exist`);
    preset = presetValues(readJson(options.presetFile));
    if (preset === null) throw new Error(`could not load preset file '${path.resolve(options.presetFile)}': it is not a preset (a JSON object)`);
  }
  for (const [id, value] of preset ?? []) {
    const index = engine.parameterIndex(id);
    if (index >= 0) normalised[index] = value;
  }
  for (const [id, text] of options.settings) {
    const index = engine.parameterIndex(id);
    if (index < 0) throw new Error(`unknown parameter '${id}'`);
    const reading = engine.readValue(index, text);
    if (reading.error !== undefined) throw new Error(reading.error);
    normalised[index] = engine.normalisedFromPlain(index, reading.plain);
  }
  return normalised.map((value, index) => engine.plainFromNormalised(index, value));
}

function render(engine, options) {
  if (!options.output.toLowerCase().endsWith(".wav")) throw new Error(`cannot write '${path.basename(options.output)}': use a .wav output file`);
  if (!existsSync(options.input)) throw new Error(`input file '${path.resolve(options.input)}' does not exist`);
  if (path.resolve(options.input) === path.resolve(options.output)) throw new Error(`refusing to overwrite the input file '${path.resolve(options.input)}'`);

  let input;
  try {
    input = readWav(readFileSync(options.input));
  } catch (error) {
    throw new Error(`cannot read '${path.resolve(options.input)}': ${error.message}`);
  }
  const inputChannels = input.channels.length;
  if (inputChannels < 1 || inputChannels > 2) throw new Error(`'${path.basename(options.input)}' has ${inputChannels} channels; only mono and stereo are supported`);
  if (!(input.sampleRate >= 8000 && input.sampleRate <= 768000)) throw new Error(`'${path.basename(options.input)}' has an unsupported sample rate (${input.sampleRate} Hz)`);

  const plain = settingsFor(engine, options);
  const sync = plain[engine.parameterIndex("wobble_sync")] > 0.5;
  if (sync && options.bpm === null) console.error(`render.mjs: note: Wobble Sync is on and no --bpm was given: the render assumes ${DEFAULT_BPM} bpm`);
  const bpm = options.bpm ?? DEFAULT_BPM;

  const channels = options.stereoFromMono ? 2 : inputChannels;
  const stream = engine.createStream({ sampleRate: input.sampleRate, blockSize: options.block, channels, seed: options.seed });
  plain.forEach((value, index) => stream.setParameter(index, value));
  stream.playAt(0, bpm);
  stream.jumpToSettings();

  const inputLength = input.channels[0].length;
  const totalLength = inputLength + Math.ceil((options.tail ?? stream.tailSeconds()) * input.sampleRate);
  const output = Array.from({ length: channels }, () => new Float32Array(totalLength));

  for (let position = 0; position < totalLength; position += options.block) {
    const length = Math.min(options.block, totalLength - position);
    const held = Math.max(0, Math.min(length, inputLength - position)); // of the input, the rest silence
    for (let c = 0; c < channels; c++) {
      const buffer = stream.channel(c);
      buffer.set(input.channels[Math.min(c, inputChannels - 1)].subarray(position, position + held));
      if (held < length) buffer.fill(0, held, length);
    }
    stream.playAt(position, bpm);
    stream.process(length);
    for (let c = 0; c < channels; c++) output[c].set(stream.channel(c).subarray(0, length), position);
  }
  stream.destroy();

  // The input's resolution where WAV has it; 32 bits are written as float.
  const bitsPerSample = [8, 16, 24, 32].includes(input.bitsPerSample) ? input.bitsPerSample : 24;
  const bytes = writeWav({ sampleRate: input.sampleRate, bitsPerSample, channels: output });
  // Written aside and moved into place whole, so an interrupted render leaves no half file.
  const partial = path.join(path.dirname(path.resolve(options.output)), `.${path.basename(options.output)}.partial`);
  try {
    writeFileSync(partial, bytes);
    renameSync(partial, options.output);
  } catch (error) {
    rmSync(partial, { force: true });
    throw new Error(`writing '${path.resolve(options.output)}' failed: ${error.message}`);
  }
}

try {
  const options = parseArguments(process.argv.slice(2));
  if (options.help) {
    process.stdout.write(USAGE);
  } else {
    const engine = await TovrelEngine.load(readFileSync(path.join(HERE, "demo/tovrel.wasm")));
    render(engine, options);
  }
} catch (error) {
  const hint = error instanceof UsageError ? " (node render.mjs --help lists the options)" : "";
  console.error(`render.mjs: error: ${error.message}${hint}`);
  process.exitCode = 1;
}
