// The engine in the audio thread: an AudioWorkletProcessor that plays the chosen source (a
// demo loop or the user's file) through its own signal chain, one 128-frame quantum at a time.
// The page compiles the module and hands it over in the processor options, with the settings
// to start from; messages change them afterwards.
//
// Playing is a host bouncing from the top of its session: Play takes the settings at once (no
// fade in from the defaults) and the chain follows a timeline that starts at 0 and counts
// every frame since, at the demo's tempo, so the browser sounds sample for sample as
// render.mjs and tovrel-render do for the same settings and seed.

import { TovrelEngine } from "./engine.js";

const QUANTUM = 128;
// Quanta between two reports of the output level (about 40 ms at 48 kHz).
const QUANTA_PER_REPORT = 16;

class TovrelProcessor extends AudioWorkletProcessor {
  constructor({ processorOptions: options }) {
    super();
    this.engine = TovrelEngine.fromModule(options.module);
    this.stream = this.engine.createStream({ sampleRate, blockSize: QUANTUM, channels: 2, seed: options.seed ?? 1 });
    (options.parameters ?? []).forEach((plain, index) => this.stream.setParameter(index, plain));
    this.bpm = options.bpm ?? 120;
    this.source = options.source ?? null; // [left, right] or [mono], Float32Arrays
    this.loop = options.loop ?? true;
    this.bypass = options.bypass ?? false;
    this.wetGain = this.bypass ? 0 : 1;
    this.dry = [new Float32Array(QUANTUM), new Float32Array(QUANTUM)];
    this.playing = false;
    this.position = 0; // frames since Play: the timeline's position
    this.passStart = 0; // the frame where the source last started from its beginning
    this.stopAt = Infinity; // the frame where a source played once has rung out
    this.peaks = [0, 0];
    this.quanta = 0;
    this.port.onmessage = ({ data }) => this.receive(data);
    if (options.playing) this.start();
  }

  receive(message) {
    switch (message.type) {
      case "parameter":
        this.stream.setParameter(message.index, message.plain);
        break;
      case "tempo":
        this.bpm = message.bpm;
        break;
      case "source":
        // A new source starts from its beginning; the timeline plays on.
        this.source = message.channels;
        this.passStart = this.position;
        this.updateEnd();
        break;
      case "loop":
        // Played once from here: the pass under way plays to its end.
        if (!message.on && this.sourceLength() > 0) this.passStart = this.position - ((this.position - this.passStart) % this.sourceLength());
        this.loop = message.on;
        this.updateEnd();
        break;
      case "bypass":
        this.bypass = message.on;
        break;
      case "play":
        this.start();
        break;
      case "stop":
        this.playing = false;
        break;
      default:
        break;
    }
  }

  start() {
    this.playing = true;
    this.position = 0;
    this.passStart = 0;
    this.stream.playAt(0, this.bpm);
    this.stream.jumpToSettings();
    this.updateEnd();
  }

  sourceLength() {
    return this.source?.[0]?.length ?? 0;
  }

  // Played once, the source ends with the tail the settings need.
  updateEnd() {
    const length = this.sourceLength();
    this.stopAt = this.loop && length > 0 ? Infinity : this.passStart + length + Math.ceil(this.stream.tailSeconds() * sampleRate);
  }

  // The next quantum of the source into the chain's buffers, and a copy for the dry path: a
  // run of the source, or silence past its end, at a time.
  readSource(frames) {
    const left = this.stream.channel(0);
    const right = this.stream.channel(1);
    const [first, second = first] = this.source ?? [];
    const length = this.sourceLength();
    for (let i = 0; i < frames; ) {
      const frame = this.position + i - this.passStart;
      const at = this.loop && length > 0 ? frame % length : frame;
      const run = at < length ? Math.min(frames - i, length - at) : frames - i;
      if (at < length) {
        left.set(first.subarray(at, at + run), i);
        right.set(second.subarray(at, at + run), i);
      } else {
        left.fill(0, i, i + run);
        right.fill(0, i, i + run);
      }
      i += run;
    }
    this.dry[0].set(left);
    this.dry[1].set(right);
  }

  process(inputs, outputs) {
    const output = outputs[0];
    const frames = output[0].length;
    if (!this.playing) {
      for (const channel of output) channel.fill(0);
      return true;
    }

    this.readSource(frames);
    this.stream.playAt(this.position, this.bpm);
    this.stream.process(frames);
    this.mixInto(output, frames);

    this.position += frames;
    this.report(output);
    if (this.position >= this.stopAt) {
      this.playing = false;
      this.port.postMessage({ type: "ended" });
    }
    return true;
  }

  // The chain's output, or the dry source when bypassed; a switch fades over one quantum.
  mixInto(output, frames) {
    const target = this.bypass ? 0 : 1;
    for (let c = 0; c < output.length; c++) {
      const wet = this.stream.channel(Math.min(c, 1));
      const dry = this.dry[Math.min(c, 1)];
      const out = output[c];
      if (this.wetGain === target) {
        out.set(target === 1 ? wet.subarray(0, frames) : dry.subarray(0, frames));
      } else {
        for (let i = 0; i < frames; i++) {
          const gain = this.wetGain + ((target - this.wetGain) * (i + 1)) / frames;
          out[i] = dry[i] + gain * (wet[i] - dry[i]);
        }
      }
    }
    this.wetGain = target;
  }

  report(output) {
    for (let c = 0; c < 2; c++) {
      const samples = output[Math.min(c, output.length - 1)];
      for (let i = 0; i < samples.length; i++) this.peaks[c] = Math.max(this.peaks[c], Math.abs(samples[i]));
    }
    if (++this.quanta < QUANTA_PER_REPORT) return;
    this.port.postMessage({ type: "level", peaks: this.peaks });
    this.peaks = [0, 0];
    this.quanta = 0;
  }
}

registerProcessor("tovrel", TovrelProcessor);
