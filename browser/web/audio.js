// The demo's sound: an AudioContext (made at the first click, as browsers require) with the
// engine's worklet playing the chosen source. The worklet gets the settings the plug-in holds
// when it starts and every change after; the source is a demo loop, synthesised by the engine
// at the context's rate and the demo's tempo, or the user's own file, decoded by the browser.

const WORKLET_URL = new URL("./worklet.js", import.meta.url).href;

function nodeFor(context, options) {
  return new AudioWorkletNode(context, "tovrel", {
    numberOfInputs: 0,
    numberOfOutputs: 1,
    outputChannelCount: [2],
    processorOptions: options,
  });
}

// A decoded file's first two channels.
const channelsOf = (buffer) => Array.from({ length: Math.min(2, buffer.numberOfChannels) }, (_, c) => buffer.getChannelData(c).slice());

export class DemoAudio {
  // `module` is the compiled engine, `engine` the page's instance of it (for the loops),
  // `plugin` the settings (plugin.js).
  constructor({ module, engine, plugin }) {
    this.module = module;
    this.engine = engine;
    this.plugin = plugin;
    this.context = null;
    this.node = null;
    this.starting = null;
    this.source = { loop: 0 };
    this.loop = true;
    this.bypass = false;
    this.playing = false;
    this.listeners = { level: new Set(), ended: new Set() };
    plugin.onParameterChange((index) => this.send({ type: "parameter", index, plain: plugin.plain(index) }));
  }

  on(event, fn) {
    this.listeners[event].add(fn);
  }

  send(message) {
    this.node?.port.postMessage(message);
  }

  // The context and the worklet, made once.
  start() {
    this.starting ??= (async () => {
      const context = new AudioContext({ latencyHint: "interactive" });
      await context.audioWorklet.addModule(WORKLET_URL);
      const node = nodeFor(context, {
        module: this.module,
        parameters: this.plugin.plainValues(),
        bpm: this.plugin.tempo,
        source: this.sourceChannels(context.sampleRate),
        loop: this.loop,
        bypass: this.bypass,
      });
      node.port.onmessage = ({ data }) => this.received(data);
      node.connect(context.destination);
      this.context = context;
      this.node = node;
    })();
    return this.starting;
  }

  received(message) {
    if (message.type === "level") {
      for (const fn of this.listeners.level) fn(message);
    } else if (message.type === "ended") {
      this.playing = false;
      for (const fn of this.listeners.ended) fn();
    }
  }

  sourceChannels(sampleRate) {
    if (this.source.file) return this.source.channels;
    return this.engine.demoLoop(this.source.loop, sampleRate, this.plugin.tempo);
  }

  sourceChanged() {
    if (this.context) this.send({ type: "source", channels: this.sourceChannels(this.context.sampleRate) });
  }

  // Call from a click: the context may only start sounding in answer to one.
  async play() {
    await this.start();
    await this.context.resume();
    this.playing = true;
    this.send({ type: "play" });
  }

  stop() {
    this.playing = false;
    this.send({ type: "stop" });
  }

  setLoop(on) {
    this.loop = on;
    this.send({ type: "loop", on });
  }

  setBypass(on) {
    this.bypass = on;
    this.send({ type: "bypass", on });
  }

  // The tempo Sync follows; the demo loops play at it too.
  setTempo(bpm) {
    this.plugin.setTempo(bpm);
    this.send({ type: "tempo", bpm });
    if (!this.source.file) this.sourceChanged();
  }

  chooseLoop(loop) {
    this.source = { loop };
    this.sourceChanged();
  }

  // The browser decodes the file, at the context's rate.
  async useFile(file) {
    await this.start();
    const decoded = await this.context.decodeAudioData(await file.arrayBuffer());
    this.source = { file: file.name, channels: channelsOf(decoded) };
    this.sourceChanged();
  }
}

// Renders `source` ([left, right] or [mono]) through the worklet in an OfflineAudioContext,
// with these plain parameter values, played from the start as Play does: [left, right].
export async function renderOffline({ module, parameters, source, length, sampleRate = 48000, bpm = 120, bypass = false, seed = 1 }) {
  const context = new OfflineAudioContext({ numberOfChannels: 2, length, sampleRate });
  await context.audioWorklet.addModule(WORKLET_URL);
  const node = nodeFor(context, { module, parameters, bpm, source, loop: false, bypass, seed, playing: true });
  node.connect(context.destination);
  const rendered = await context.startRendering();
  return [rendered.getChannelData(0), rendered.getChannelData(1)];
}
