// WAV files in and out for render.mjs, with the sample conversions tovrel-render's JUCE
// makes: integers read as value / 2^(bits-1) (8-bit from its unsigned middle), floats as they
// are; written rounded to the nearest integer (halves to even) and kept within
// ±(2^(bits-1) - 1), 32-bit as float.

const FORMAT_PCM = 1;
const FORMAT_FLOAT = 3;
const FORMAT_EXTENSIBLE = 0xfffe;

// The chunks of a RIFF file: [{ id, offset, size }], where offset is the chunk's data.
function chunksOf(bytes) {
  const view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
  const text = (offset) => String.fromCharCode(...bytes.subarray(offset, offset + 4));
  if (bytes.length < 12 || text(0) !== "RIFF" || text(8) !== "WAVE") throw new Error("not a WAV file");
  const chunks = [];
  for (let offset = 12; offset + 8 <= bytes.length; ) {
    const size = view.getUint32(offset + 4, true);
    chunks.push({ id: text(offset), offset: offset + 8, size: Math.min(size, bytes.length - offset - 8) });
    offset += 8 + size + (size % 2);
  }
  return chunks;
}

// { sampleRate, bitsPerSample, isFloat, channels: [Float32Array, ...] }
export function readWav(bytes) {
  const view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
  const chunks = chunksOf(bytes);
  const fmt = chunks.find((c) => c.id === "fmt ");
  const data = chunks.find((c) => c.id === "data");
  if (!fmt || !data) throw new Error("a WAV file without its format or data chunk");

  let format = view.getUint16(fmt.offset, true);
  const numChannels = view.getUint16(fmt.offset + 2, true);
  const sampleRate = view.getUint32(fmt.offset + 4, true);
  const bitsPerSample = view.getUint16(fmt.offset + 14, true);
  if (format === FORMAT_EXTENSIBLE && fmt.size >= 26) format = view.getUint16(fmt.offset + 24, true);

  const isFloat = format === FORMAT_FLOAT;
  if (!(format === FORMAT_PCM && [8, 16, 24, 32].includes(bitsPerSample)) && !(isFloat && bitsPerSample === 32)) {
    throw new Error(`unsupported WAV encoding (format ${format}, ${bitsPerSample} bits)`);
  }

  const bytesPerSample = bitsPerSample / 8;
  const frames = Math.floor(data.size / (bytesPerSample * numChannels));
  const count = frames * numChannels;
  // The samples copied into a buffer of their own, aligned for a typed array (WAV is
  // little-endian, as every machine this runs on is).
  const own = new Uint8Array(bytes.subarray(data.offset, data.offset + count * bytesPerSample)).buffer;
  const scale = 1 / 2 ** (bitsPerSample - 1);
  let interleaved;
  if (isFloat) interleaved = new Float32Array(own);
  else if (bitsPerSample === 16) interleaved = new Int16Array(own);
  else if (bitsPerSample === 32) interleaved = new Int32Array(own);
  else if (bitsPerSample === 8) interleaved = Int16Array.from(new Uint8Array(own), (byte) => byte - 128);
  else {
    const raw = new Uint8Array(own);
    interleaved = new Int32Array(count);
    for (let i = 0, at = 0; i < count; i++, at += 3) interleaved[i] = ((raw[at + 2] << 24) | (raw[at + 1] << 16) | (raw[at] << 8)) >> 8;
  }

  const channels = Array.from({ length: numChannels }, () => new Float32Array(frames));
  channels.forEach((channel, c) => {
    if (isFloat) for (let frame = 0; frame < frames; frame++) channel[frame] = interleaved[frame * numChannels + c];
    else for (let frame = 0; frame < frames; frame++) channel[frame] = interleaved[frame * numChannels + c] * scale;
  });
  return { sampleRate, bitsPerSample, isFloat, channels };
}

function roundHalfToEven(x) {
  const below = Math.floor(x);
  const fraction = x - below;
  if (fraction !== 0.5) return fraction < 0.5 ? below : below + 1;
  return below % 2 === 0 ? below : below + 1;
}

// A WAV file of these channels: 8, 16 or 24-bit integers, or 32-bit floats.
export function writeWav({ sampleRate, bitsPerSample, channels }) {
  const isFloat = bitsPerSample === 32;
  const numChannels = channels.length;
  const frames = channels[0].length;
  const bytesPerSample = bitsPerSample / 8;
  const dataSize = frames * numChannels * bytesPerSample;
  const bytes = new Uint8Array(44 + dataSize + (dataSize % 2));
  const view = new DataView(bytes.buffer);
  const writeText = (offset, text) => [...text].forEach((c, i) => view.setUint8(offset + i, c.charCodeAt(0)));

  writeText(0, "RIFF");
  view.setUint32(4, bytes.length - 8, true);
  writeText(8, "WAVE");
  writeText(12, "fmt ");
  view.setUint32(16, 16, true);
  view.setUint16(20, isFloat ? FORMAT_FLOAT : FORMAT_PCM, true);
  view.setUint16(22, numChannels, true);
  view.setUint32(24, sampleRate, true);
  view.setUint32(28, sampleRate * numChannels * bytesPerSample, true);
  view.setUint16(32, numChannels * bytesPerSample, true);
  view.setUint16(34, bitsPerSample, true);
  writeText(36, "data");
  view.setUint32(40, dataSize, true);

  const largest = 2 ** (bitsPerSample - 1) - 1;
  const toInteger = (value) => Math.min(largest, Math.max(-largest, roundHalfToEven(value * (largest + 1))));
  const count = frames * numChannels;
  // The data starts 44 bytes in, aligned for 16 and 32-bit samples.
  if (isFloat || bitsPerSample === 16) {
    const interleaved = isFloat ? new Float32Array(bytes.buffer, 44, count) : new Int16Array(bytes.buffer, 44, count);
    channels.forEach((channel, c) => {
      if (isFloat) for (let frame = 0; frame < frames; frame++) interleaved[frame * numChannels + c] = channel[frame];
      else for (let frame = 0; frame < frames; frame++) interleaved[frame * numChannels + c] = toInteger(channel[frame]);
    });
  } else {
    for (let i = 0, at = 44; i < count; i++, at += bytesPerSample) {
      const value = channels[i % numChannels][Math.floor(i / numChannels)];
      if (bitsPerSample === 8) {
        bytes[at] = Math.min(255, Math.max(0, 128 + roundHalfToEven(value * 128)));
      } else {
        const integer = toInteger(value);
        bytes[at] = integer & 0xff;
        bytes[at + 1] = (integer >> 8) & 0xff;
        bytes[at + 2] = (integer >> 16) & 0xff;
      }
    }
  }
  return bytes;
}
