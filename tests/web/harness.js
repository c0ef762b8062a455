// Shared set-up for the browser tests: one loopback server and one headless
// Debian chromium per test file, and a fresh browser context per page so no
// state leaks from one test into the next. Chromium sees one named serif
// through a fontconfig file of its own, so what the tests measure does not
// depend on the fonts the machine happens to have. The fake plug-in behind
// the page describes its parameters from the table the build writes.

import { before, after, beforeEach, afterEach } from "node:test";
import assert from "node:assert/strict";
import { chromium } from "playwright-core";
import { existsSync, readFileSync } from "node:fs";
import { mkdir, mkdtemp, rm, symlink, writeFile } from "node:fs/promises";
import { tmpdir } from "node:os";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { startServer } from "./server.js";

const HERE = path.dirname(fileURLToPath(import.meta.url));
const FAKE_BACKEND = path.join(HERE, "fake-juce-backend.js");
const CHROMIUM = "/usr/bin/chromium";
const CHROMIUM_ARGS = ["--headless", "--no-sandbox", "--disable-gpu", "--disable-background-networking"];

export const SCREENSHOT_DIR = path.join(HERE, "screenshots");

// The plug-in's parameter descriptions, as the editor sends them to the page,
// and its factory presets, as the build lists them.
const PARAMETERS_JSON = process.env.TOVREL_PARAMETERS_JSON || path.join(HERE, "../../build/parameters.json");
const FACTORY_PRESETS_JSON = process.env.TOVREL_FACTORY_PRESETS_JSON || path.join(HERE, "../../build/factory-presets.json");

function readBuildTable(file, what, variable) {
  if (!existsSync(file)) {
    throw new Error(`build the project first: ${what} ${file} is missing (the build writes it; ${variable} names another file)`);
  }
  return JSON.parse(readFileSync(file, "utf8"));
}

// A fresh copy each call, so a test may change its own.
export function parameterDescriptions() {
  return readBuildTable(PARAMETERS_JSON, "the parameter table", "TOVREL_PARAMETERS_JSON");
}

// [{ name, factory, parameters: { id: normalised } }], in list order.
export function factoryPresets() {
  return readBuildTable(FACTORY_PRESETS_JSON, "the factory preset list", "TOVREL_FACTORY_PRESETS_JSON");
}

// The value texts hosts show, shared with the plug-in's own tests: { id, plain,
// text } for a value shown, { id, typed, plain } for what a user types.
const VALUE_TEXT_CASES = path.join(HERE, "../cases/value-texts.json");

export function valueTextCases() {
  return JSON.parse(readFileSync(VALUE_TEXT_CASES, "utf8"));
}

// The cases of shown values whose parameter is a float, each with its
// description, and whether it is a value the parameter can take.
export function floatValueTexts(descriptions = parameterDescriptions()) {
  return valueTextCases()
    .filter((c) => typeof c.text === "string" && descriptionOf(c.id, descriptions).kind === "float")
    .map((c) => {
      const description = descriptionOf(c.id, descriptions);
      const { start, end, step } = description;
      const onAStep = Math.abs((c.plain - start) / step - Math.round((c.plain - start) / step)) < 1e-6;
      return { ...c, description, legal: c.plain >= start && c.plain <= end && onAStep };
    });
}

export function descriptionOf(id, descriptions) {
  const description = descriptions.find((d) => d.id === id);
  if (description === undefined) throw new Error(`the parameter table has no ${id}`);
  return description;
}

// Node 18's test runner has no timeout flag, so every test and hook sets its own.
export const TIMEOUT = { timeout: 120_000 };

// A narrow and a wide serif from Debian's font packages; the page's families
// ('Georgia', 'Times New Roman', serif) all resolve to the one chosen.
export const FONTS = {
  "Liberation Serif": {
    debianPackage: "fonts-liberation2",
    files: [
      "/usr/share/fonts/truetype/liberation2/LiberationSerif-Regular.ttf",
      "/usr/share/fonts/truetype/liberation2/LiberationSerif-Bold.ttf",
    ],
  },
  "DejaVu Serif": {
    debianPackage: "fonts-dejavu-core",
    files: ["/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf", "/usr/share/fonts/truetype/dejavu/DejaVuSerif-Bold.ttf"],
  },
};
export const DEFAULT_FONT = "Liberation Serif";

const PAGE_FONT_FAMILIES = ["Georgia", "Times New Roman", "serif", "sans-serif", "monospace"];

// Writes a fontconfig file that offers only the font's own files, in a new
// folder that the caller removes.
async function writeFontConfig(family) {
  const font = FONTS[family];
  const missing = font.files.filter((file) => !existsSync(file));
  if (missing.length > 0) {
    throw new Error(`${missing.join(", ")} missing; install the Debian package ${font.debianPackage}`);
  }

  const folder = await mkdtemp(path.join(tmpdir(), "tovrel-web-fonts-"));
  const fontFolder = path.join(folder, "fonts");
  await mkdir(fontFolder);
  for (const file of font.files) await symlink(file, path.join(fontFolder, path.basename(file)));

  const aliases = PAGE_FONT_FAMILIES.map(
    (name) => `  <alias binding="same"><family>${name}</family><prefer><family>${family}</family></prefer></alias>`,
  );
  const configFile = path.join(folder, "fonts.conf");
  await writeFile(
    configFile,
    [
      '<?xml version="1.0"?>',
      '<!DOCTYPE fontconfig SYSTEM "fonts.dtd">',
      "<fontconfig>",
      `  <dir>${fontFolder}</dir>`,
      `  <cachedir>${path.join(folder, "cache")}</cachedir>`,
      ...aliases,
      "</fontconfig>",
      "",
    ].join("\n"),
  );
  return { folder, configFile };
}

export async function startEnvironment({ font = DEFAULT_FONT } = {}) {
  parameterDescriptions();
  factoryPresets();
  const fontConfig = await writeFontConfig(font);
  const server = await startServer();
  const browser = await chromium.launch({
    executablePath: CHROMIUM,
    args: CHROMIUM_ARGS,
    env: { ...process.env, FONTCONFIG_FILE: fontConfig.configFile },
  });
  return {
    server,
    browser,
    font,
    close: async () => {
      await browser.close();
      await server.close();
      await rm(fontConfig.folder, { recursive: true, force: true });
    },
  };
}

// One environment for the test file or suite it is called in, started before
// its tests and closed after them; returns a function that gives it.
export function useEnvironment(options) {
  let env;
  before(async () => {
    env = await startEnvironment(options);
  }, TIMEOUT);
  after(async () => {
    await env?.close();
  }, TIMEOUT);
  return () => env;
}

// Opens a page in its own context. `html` serves that markup at `urlPath`
// instead of the real page, for pages built only for a test; `fakeOptions`
// become window.__fakeJuceOptions, with `parameters` (the build's table
// unless given) as its parameter descriptions and the build's factory presets; `zoom` sizes the editor
// window as a multiple of 600 × 480, or `viewport` gives it any { width, height }.
export async function openPage(
  env,
  { fakeBackend = true, fakeOptions = {}, parameters = null, urlPath = "/", html = null, zoom = 1, viewport = null } = {},
) {
  const context = await env.browser.newContext({ viewport: viewport ?? { width: 600 * zoom, height: 480 * zoom } });
  if (fakeBackend) {
    await context.addInitScript((options) => {
      window.__fakeJuceOptions = options;
    }, { factoryPresets: factoryPresets(), ...fakeOptions, parameters: parameters ?? parameterDescriptions() });
    await context.addInitScript({ path: FAKE_BACKEND });
  }

  const page = await context.newPage();
  const consoleMessages = [];
  const pageErrors = [];
  page.on("console", (message) => consoleMessages.push({ type: message.type(), text: message.text() }));
  page.on("pageerror", (error) => pageErrors.push(error));

  const url = env.server.url + urlPath;
  if (html !== null) {
    await page.route(url, (route) => route.fulfill({ contentType: "text/html", body: html }));
  }
  await page.goto(url);

  return { page, context, consoleMessages, pageErrors, close: () => context.close() };
}

// The real page with the fake plug-in behind it, once the page has told the
// editor it is ready and the preset bar has its list.
export async function openPluginPage(env, options = {}) {
  const opened = await openPage(env, options);
  const { page } = opened;
  await page.waitForFunction(() => window.__fakeJuce.sentEvents().some((e) => e.eventId === "pageReady"));
  await page.waitForFunction(() => document.querySelectorAll("#presetDropdown .preset-dropdown-item").length > 0);
  await settle(page);
  return opened;
}

// Closes each test's page after the test, failing the test if the page raised a
// script error. `currentPage` returns what openPage returned for that test.
export function closePageAfterEachTest(currentPage) {
  afterEach(async () => {
    const opened = currentPage();
    assert.deepEqual(opened.pageErrors.map(String), [], "the page raised no script error");
    await opened.close();
  }, TIMEOUT);
}

// Opens the real page with the fake plug-in before each test and closes it after;
// `onOpen` receives what openPage returned.
export function openPluginPageForEachTest(currentEnv, onOpen) {
  let opened;
  beforeEach(async () => {
    opened = await openPluginPage(currentEnv());
    onOpen(opened);
  }, TIMEOUT);
  closePageAfterEachTest(() => opened);
}

// The host's and automation's side of the fake plug-in's parameters.
export function hostOf(page) {
  return {
    set: (id, plain) => page.evaluate(([i, v]) => window.__fakeJuce.setParameter(i, v), [id, plain]),
    setNormalised: (id, n) => page.evaluate(([i, v]) => window.__fakeJuce.setParameterNormalised(i, v), [id, n]),
    setTempo: (bpm) => page.evaluate((b) => window.__fakeJuce.setTempo(b), bpm),
    value: (id) => page.evaluate((i) => window.__fakeJuce.parameterValue(i), id),
  };
}

// Lets queued bridge messages in both directions arrive.
export async function flushBridge(page) {
  await page.evaluate(async () => {
    if (window.__fakeJuce) await window.__fakeJuce.whenIdle();
    else await new Promise((resolve) => setTimeout(resolve, 30));
  });
}

// Waits until the knob animation has stopped: two frames with the same vines.
export async function settle(page) {
  await flushBridge(page);
  await page.evaluate(async () => {
    const snapshot = () =>
      [...document.querySelectorAll(".knob-vine")].map((vine) => vine.getAttribute("stroke-dasharray")).join();
    let previous = null;
    for (;;) {
      await new Promise((resolve) => requestAnimationFrame(resolve));
      const current = snapshot();
      if (current === previous) return;
      previous = current;
    }
  });
}

export const sentEvents = (page) => page.evaluate(() => window.__fakeJuce.sentEvents());
export const clearSentEvents = (page) => page.evaluate(() => window.__fakeJuce.clearSentEvents());

export function eventsFor(events, eventId) {
  return events.filter((e) => e.eventId === eventId).map((e) => e.payload);
}

// The history keeps the preset a load leaves, so that an undo can bring it back; that is
// bookkeeping, not something the user asked the editor to do.
const HISTORY_BOOKKEEPING = new Set(["keepCurrentPreset", "restoreKeptPreset"]);

// What the page asked the editor to do, in order.
export function nativeCalls(events) {
  return eventsFor(events, "__juce__invoke")
    .filter(({ name }) => !HISTORY_BOOKKEEPING.has(name))
    .map(({ name, params }) => ({ name, params }));
}

export function assertClose(actual, expected, tolerance, message) {
  if (!(Math.abs(actual - expected) <= tolerance)) {
    throw new Error(`${message ?? "value"}: expected ${expected} ± ${tolerance}, got ${actual}`);
  }
}

// A screenshot's pixels as { width, height, data } with four bytes (RGBA) a
// pixel, row by row; the page's own image decoder reads the PNG (in base64,
// taken now if not given).
export async function screenshotPixels(page, png = null) {
  const data = png ?? (await page.screenshot()).toString("base64");
  const { width, height, bytes } = await page.evaluate(async (data) => {
    const bitmap = await createImageBitmap(await (await fetch(`data:image/png;base64,${data}`)).blob());
    const context = new OffscreenCanvas(bitmap.width, bitmap.height).getContext("2d");
    context.drawImage(bitmap, 0, 0);
    const pixels = context.getImageData(0, 0, bitmap.width, bitmap.height).data;
    let binary = "";
    for (let i = 0; i < pixels.length; i += 0x8000) binary += String.fromCharCode(...pixels.subarray(i, i + 0x8000));
    return { width: bitmap.width, height: bitmap.height, bytes: btoa(binary) };
  }, data);
  return { width, height, data: Buffer.from(bytes, "base64") };
}

export function colourAt(pixels, x, y) {
  const i = 4 * (y * pixels.width + x);
  return [pixels.data[i], pixels.data[i + 1], pixels.data[i + 2]];
}

// The colours of the page at the given viewport points.
export async function pixelsAt(page, points, png = null) {
  const pixels = await screenshotPixels(page, png);
  return points.map(({ x, y }) => colourAt(pixels, Math.round(x), Math.round(y)));
}

export function colourDistance(a, b) {
  return a.reduce((sum, channel, i) => sum + Math.abs(channel - b[i]), 0);
}

