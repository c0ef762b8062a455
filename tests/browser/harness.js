// Shared set-up for the browser build's tests: the demo folder scripts/web-demo.sh builds
// (out/web-demo, or TOVREL_WEB_DEMO_DIR) served as any static web server would, Debian's
// chromium driven by the page tests' playwright-core (installed by tests/web), and the native
// build's programs (build/, or TOVREL_BUILD_DIR) to hold the WebAssembly against.

import { createServer } from "node:http";
import { createRequire } from "node:module";
import { execFile } from "node:child_process";
import { existsSync } from "node:fs";
import { readFile, mkdtemp, rm } from "node:fs/promises";
import { tmpdir } from "node:os";
import path from "node:path";
import { promisify } from "node:util";
import { fileURLToPath } from "node:url";

export { TIMEOUT } from "../web/harness.js";

const HERE = path.dirname(fileURLToPath(import.meta.url));
const REPOSITORY = path.resolve(HERE, "../..");
const { chromium } = createRequire(path.join(REPOSITORY, "tests/web/package.json"))("playwright-core");

export const DEMO_DIR = path.resolve(process.env.TOVREL_WEB_DEMO_DIR || path.join(REPOSITORY, "out/web-demo"));
export const BUILD_DIR = path.resolve(process.env.TOVREL_BUILD_DIR || path.join(REPOSITORY, "build"));
export const NATIVE_RENDER = path.join(BUILD_DIR, "tools/tovrel-render");
export const NATIVE_DEMO_SIGNAL = path.join(BUILD_DIR, "tools/tovrel-demo-signal");
export const RENDER_MJS = path.join(DEMO_DIR, "render.mjs");
export const SCREENSHOT_DIR = path.join(BUILD_DIR, "screenshots");

for (const [file, what] of [
  [RENDER_MJS, "the web demo (scripts/web-demo.sh builds it)"],
  [NATIVE_RENDER, "the native renderer (the release build makes it)"],
]) {
  if (!existsSync(file)) throw new Error(`${file} is missing: build ${what} first`);
}

// The demo's modules, loaded in Node as render.mjs loads them.
export const demoModule = (file) => import(path.join(DEMO_DIR, file));

export const run = promisify(execFile);

export const SAMPLE_RATE = 48000;

// The engine in Node, from the demo folder.
export async function loadEngine() {
  const { TovrelEngine } = await demoModule("demo/engine.js");
  return TovrelEngine.load(await readFile(path.join(DEMO_DIR, "demo/tovrel.wasm")));
}

// Seven voices, pre-delay with feedback, wide, Mono-Safe off, the focus band moved: the
// heaviest work the engine does, as render.mjs and tovrel-render options.
export const HEAVIEST = [
  "unison_voices=7", "delay=20", "feedback=50", "width=150%", "mono_safe=off", "focus_low=80", "focus_high=12kHz",
].flatMap((setting) => ["--set", setting]);

// Two seconds of plucked chords with full-scale noise bursts over them: every stage busy.
export async function testSignal() {
  const engine = await loadEngine();
  const [left, right] = engine.demoLoop(0, SAMPLE_RATE, 120);
  const length = 2 * SAMPLE_RATE;
  let seed = 12345;
  const noise = () => (seed = (Math.imul(seed, 1664525) + 1013904223) >>> 0) / 2147483648 - 1;
  const burst = (i) => (Math.floor(i / 12000) % 3 === 1 ? noise() : 0);
  return [
    Float32Array.from({ length }, (_, i) => Math.max(-1, Math.min(1, left[i] + 0.5 * burst(i)))),
    Float32Array.from({ length }, (_, i) => Math.max(-1, Math.min(1, right[i] + 0.5 * burst(i)))),
  ];
}

// A temporary folder for the duration of fn(folder).
export async function inTemporaryFolder(fn) {
  const folder = await mkdtemp(path.join(tmpdir(), "tovrel-browser-test-"));
  try {
    return await fn(folder);
  } finally {
    await rm(folder, { recursive: true, force: true });
  }
}

// The largest sample difference between two sets of channels, which must be as long.
export function largestDifference(a, b) {
  if (a.length !== b.length) throw new Error(`${a.length} channels against ${b.length}`);
  let largest = 0;
  a.forEach((channel, c) => {
    if (channel.length !== b[c].length) throw new Error(`channel ${c}: ${channel.length} samples against ${b[c].length}`);
    for (let i = 0; i < channel.length; i++) largest = Math.max(largest, Math.abs(channel[i] - b[c][i]));
  });
  return largest;
}

const MIME_TYPES = {
  ".html": "text/html",
  ".css": "text/css",
  ".js": "text/javascript",
  ".json": "application/json",
  ".wasm": "application/wasm",
  ".jpg": "image/jpeg",
  ".png": "image/png",
  ".woff2": "font/woff2",
};

// The demo folder over loopback HTTP, file for file, "/" as its index.html.
export async function startServer() {
  const server = createServer(async (request, response) => {
    const urlPath = decodeURIComponent(new URL(request.url, "http://127.0.0.1").pathname);
    const file = path.join(DEMO_DIR, urlPath.endsWith("/") ? `${urlPath}index.html` : urlPath);
    try {
      if (!file.startsWith(DEMO_DIR + path.sep)) throw new Error("outside the folder");
      const body = await readFile(file);
      response.writeHead(200, { "Content-Type": MIME_TYPES[path.extname(file)] ?? "application/octet-stream" });
      response.end(body);
    } catch {
      response.writeHead(404, { "Content-Type": "text/plain" });
      response.end(`Not found: ${urlPath}`);
    }
  });
  await new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));
  return { url: `http://127.0.0.1:${server.address().port}`, close: () => new Promise((resolve) => server.close(resolve)) };
}

export function launchChromium() {
  return chromium.launch({
    executablePath: "/usr/bin/chromium",
    args: ["--headless", "--no-sandbox", "--disable-gpu", "--disable-background-networking"],
  });
}
