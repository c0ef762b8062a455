// The engine's WebAssembly module (tovrel.wasm, built from browser/EngineApi.cpp) and its C
// functions in JavaScript terms. Used alike by the audio worklet, the page and render.mjs, so
// it leans on nothing but WebAssembly itself: no DOM, no Node, and text only where the page
// or Node asks for it (an audio worklet has no TextEncoder).
//
// The module is built for no host in particular (emscripten's standalone mode): the few
// system calls the C++ library makes come in as WASI imports, answered here. Any other
// import it named would be a function the engine never calls; it throws if called.

const WASI_SUCCESS = 0;
const WASI_BADF = 8;
const WASI_NOSYS = 52;

// Bytes written to standard output and error, a line at a time, go to the console.
function consoleWriter(memory) {
  const pending = { 1: "", 2: "" };
  return (fd, iovs, iovsLength, writtenPointer) => {
    if (fd !== 1 && fd !== 2) return WASI_BADF;
    const view = new DataView(memory.buffer);
    let written = 0;
    for (let i = 0; i < iovsLength; i++) {
      const base = view.getUint32(iovs + 8 * i, true);
      const length = view.getUint32(iovs + 8 * i + 4, true);
      for (const byte of new Uint8Array(memory.buffer, base, length)) {
        if (byte === 10) {
          (fd === 1 ? console.log : console.error)(pending[fd]);
          pending[fd] = "";
        } else {
          pending[fd] += String.fromCharCode(byte);
        }
      }
      written += length;
    }
    view.setUint32(writtenPointer, written, true);
    return WASI_SUCCESS;
  };
}

function importsFor(module, memoryOf) {
  const now = () => (globalThis.performance ? globalThis.performance.now() : Date.now());
  const wasi = {
    fd_write: (...args) => consoleWriter(memoryOf())(...args),
    proc_exit: (code) => {
      throw new Error(`the engine stopped (exit status ${code})`);
    },
    clock_time_get: (clock, precision, timePointer) => {
      new DataView(memoryOf().buffer).setBigUint64(timePointer, BigInt(Math.round(now() * 1e6)), true);
      return WASI_SUCCESS;
    },
    environ_sizes_get: (countPointer, sizePointer) => {
      const view = new DataView(memoryOf().buffer);
      view.setUint32(countPointer, 0, true);
      view.setUint32(sizePointer, 0, true);
      return WASI_SUCCESS;
    },
    environ_get: () => WASI_SUCCESS,
  };
  wasi.args_sizes_get = wasi.environ_sizes_get;
  wasi.args_get = wasi.environ_get;
  const env = { emscripten_get_now: now, emscripten_notify_memory_growth: () => {} };

  const imports = {};
  for (const { module: name, name: field, kind } of WebAssembly.Module.imports(module)) {
    if (kind !== "function") continue;
    const known = name === "wasi_snapshot_preview1" ? wasi[field] : env[field];
    imports[name] ??= {};
    imports[name][field] =
      known ??
      (name === "wasi_snapshot_preview1"
        ? () => WASI_NOSYS
        : () => {
            throw new Error(`the engine called ${name}.${field}, which this page does not provide`);
          });
  }
  return imports;
}

// The module's functions, with the few helpers that strings and buffers need.
export class TovrelEngine {
  // From a compiled module, at once (an audio worklet gets one from the page).
  static fromModule(module) {
    let memory = null;
    const instance = new WebAssembly.Instance(module, importsFor(module, () => memory));
    memory = instance.exports.memory;
    return new TovrelEngine(instance);
  }

  // From the module's bytes or a compiled module.
  static async load(moduleOrBytes) {
    const module = moduleOrBytes instanceof WebAssembly.Module ? moduleOrBytes : await WebAssembly.compile(moduleOrBytes);
    return TovrelEngine.fromModule(module);
  }

  constructor(instance) {
    this.exports = instance.exports;
    this.memory = instance.exports.memory;
    // The C++ library's own start-up: static objects, the allocator.
    this.exports._initialize?.();
  }

  // ---- text in and out (not in an audio worklet) ------------------------------------------

  text(pointer) {
    const bytes = new Uint8Array(this.memory.buffer, pointer);
    return new TextDecoder().decode(bytes.subarray(0, bytes.indexOf(0)));
  }

  // Calls fn with a pointer to `text` as a C string, freed afterwards.
  withText(text, fn) {
    const bytes = new TextEncoder().encode(text);
    const pointer = this.exports.tovrel_allocate(bytes.length + 1);
    try {
      const target = new Uint8Array(this.memory.buffer, pointer, bytes.length + 1);
      target.set(bytes);
      target[bytes.length] = 0;
      return fn(pointer);
    } finally {
      this.exports.tovrel_free(pointer);
    }
  }

  // The build's version, as the plug-in reports it.
  version() {
    return this.text(this.exports.tovrel_version());
  }

  // The editor page's { designWidth, designHeight, minimumScale, maximumScale }.
  editorSize() {
    return JSON.parse(this.text(this.exports.tovrel_editor_size()));
  }

  // ---- the parameter table ----------------------------------------------------------------

  get parameterCount() {
    return this.exports.tovrel_parameter_count();
  }

  // The index of the parameter with this ID, or -1.
  parameterIndex(id) {
    return this.withText(id, (pointer) => this.exports.tovrel_parameter_index(pointer));
  }

  // The table as the editor describes it to the page.
  parameterTable() {
    return JSON.parse(this.text(this.exports.tovrel_parameter_table()));
  }

  // The plain value a parameter holds once set to a normalised value, as in the plug-in.
  plainFromNormalised(index, normalised) {
    return this.exports.tovrel_plain_from_normalised(index, normalised);
  }

  normalisedFromPlain(index, plain) {
    return this.exports.tovrel_normalised_from_plain(index, plain);
  }

  // A value as the command line takes it: { plain } or { error }.
  readValue(index, text) {
    const out = this.exports.tovrel_allocate(4);
    try {
      const ok = this.withText(text, (pointer) => this.exports.tovrel_read_value(index, pointer, out));
      return ok ? { plain: new Float32Array(this.memory.buffer, out, 1)[0] } : { error: this.text(this.exports.tovrel_text()) };
    } finally {
      this.exports.tovrel_free(out);
    }
  }

  valueText(index, plain) {
    return this.text(this.exports.tovrel_value_text(index, plain));
  }

  // The tempo division the synced wobble plays for this rate and tempo.
  syncedDivision(rateHz, bpm) {
    return this.text(this.exports.tovrel_synced_division(rateHz, bpm));
  }

  // ---- streams ------------------------------------------------------------------------------

  createStream({ sampleRate, blockSize = 128, channels = 2, seed = 1 }) {
    return new Stream(this, sampleRate, blockSize, channels, seed);
  }

  // ---- demo loops ---------------------------------------------------------------------------

  demoLoopNames() {
    const names = [];
    for (let loop = 0; loop < this.exports.tovrel_demo_loop_count(); loop++) names.push(this.text(this.exports.tovrel_demo_loop_name(loop)));
    return names;
  }

  // A loop at this rate and tempo as [left, right]; `ringing` lets the last notes ring on past
  // its end, else their ring is folded onto the start for a seamless repeat.
  demoLoop(loop, sampleRate, bpm, { ringing = false } = {}) {
    const length = this.exports.tovrel_demo_loop_length(loop, sampleRate, bpm, ringing ? 1 : 0);
    const left = this.exports.tovrel_allocate(4 * length);
    const right = this.exports.tovrel_allocate(4 * length);
    try {
      this.exports.tovrel_demo_loop_render(loop, sampleRate, bpm, ringing ? 1 : 0, left, right);
      return [new Float32Array(this.memory.buffer, left, length).slice(), new Float32Array(this.memory.buffer, right, length).slice()];
    } finally {
      this.exports.tovrel_free(left);
      this.exports.tovrel_free(right);
    }
  }
}

// One signal chain with its settings and buffers: fill channel(0) and channel(1) with a
// block of input, process(n), read the output from the same arrays.
class Stream {
  constructor(engine, sampleRate, blockSize, channels, seed) {
    this.engine = engine;
    this.sampleRate = sampleRate;
    this.blockSize = blockSize;
    this.channels = channels;
    this.pointer = engine.exports.tovrel_stream_create(sampleRate, blockSize, channels, seed);
    this.views = [];
  }

  // A channel's buffer; the memory may have grown (and moved) since the last call.
  channel(index) {
    if (this.views.length === 0 || this.views[0].length === 0) {
      this.views = [];
      for (let c = 0; c < this.channels; c++) {
        const pointer = this.engine.exports.tovrel_stream_channel(this.pointer, c);
        this.views.push(new Float32Array(this.engine.memory.buffer, pointer, this.blockSize));
      }
    }
    return this.views[index];
  }

  setParameter(index, plain) {
    this.engine.exports.tovrel_stream_set_parameter(this.pointer, index, plain);
  }

  // The coming block starts this many samples into a timeline playing from its start at `bpm`.
  playAt(samplePosition, bpm) {
    this.engine.exports.tovrel_stream_play_at(this.pointer, samplePosition, bpm);
  }

  jumpToSettings() {
    this.engine.exports.tovrel_stream_jump_to_settings(this.pointer);
  }

  process(numSamples) {
    this.engine.exports.tovrel_stream_process(this.pointer, numSamples);
  }

  tailSeconds() {
    return this.engine.exports.tovrel_stream_tail_seconds(this.pointer);
  }

  destroy() {
    this.engine.exports.tovrel_stream_destroy(this.pointer);
    this.pointer = 0;
    this.views = [];
  }
}
