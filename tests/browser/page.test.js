// The demo page in Debian's chromium, served as static files: it loads without a console
// error with the editor showing the engine's values; a knob turned on the page reaches the
// engine (an OfflineAudioContext render through the worklet matches render.mjs for the same
// settings within 1e-5); bypass returns the input; presets saved in the browser survive a
// reload, and preset files travel out and back in; and it plays, loops and takes the user's
// file. Screenshots of it loaded, playing and with a preset loaded go to build/screenshots.

import { describe, it, before, after, afterEach } from "node:test";
import assert from "node:assert/strict";
import { mkdir, readFile, writeFile } from "node:fs/promises";
import path from "node:path";
import {
  RENDER_MJS, SAMPLE_RATE, SCREENSHOT_DIR, TIMEOUT, demoModule, inTemporaryFolder, largestDifference, launchChromium, run,
  startServer, testSignal,
} from "./harness.js";

const { readWav, writeWav } = await demoModule("node/wav.mjs");

const toBase64 = (channels) => channels.map((channel) => Buffer.from(channel.buffer, channel.byteOffset, channel.byteLength).toString("base64"));
const fromBase64 = (texts) => texts.map((text) => {
  const bytes = Buffer.from(text, "base64");
  return new Float32Array(bytes.buffer, bytes.byteOffset, bytes.byteLength / 4);
});

// Renders `source` in the page through the worklet in an OfflineAudioContext, with the
// settings the page's plug-in holds now.
async function renderInPage(page, source, length, { bypass = false } = {}) {
  const rendered = await page.evaluate(
    async ({ channels, length, bypass }) => {
      const { renderOffline } = await import("/demo/audio.js");
      const { module, plugin } = window.tovrelDemo;
      const decode = (text) => new Float32Array(Uint8Array.from(atob(text), (c) => c.charCodeAt(0)).buffer);
      const encode = (samples) => {
        const bytes = new Uint8Array(samples.buffer);
        let binary = "";
        for (let i = 0; i < bytes.length; i += 0x8000) binary += String.fromCharCode(...bytes.subarray(i, i + 0x8000));
        return btoa(binary);
      };
      const output = await renderOffline({ module, parameters: plugin.plainValues(), source: channels.map(decode), length, bpm: plugin.tempo, bypass });
      return output.map(encode);
    },
    { channels: toBase64(source), length, bypass },
  );
  return fromBase64(rendered);
}

describe("the web demo in Chromium", () => {
  let server;
  let browser;
  let opened = [];

  before(async () => {
    server = await startServer();
    browser = await launchChromium();
    await mkdir(SCREENSHOT_DIR, { recursive: true });
  }, TIMEOUT);

  after(async () => {
    await browser?.close();
    await server?.close();
  }, TIMEOUT);

  afterEach(async () => {
    for (const { context, errors } of opened) {
      await context.close();
      assert.deepEqual(errors, [], "no console error and no script error");
    }
    opened = [];
  }, TIMEOUT);

  // The demo in a fresh context (its own storage unless `context` is given), once the editor
  // page has its values and its preset list.
  async function openDemo(context = null) {
    const ownContext = context ?? (await browser.newContext({ viewport: { width: 1000, height: 860 }, acceptDownloads: true }));
    const page = await ownContext.newPage();
    const errors = [];
    page.on("console", (message) => {
      if (message.type() === "error") errors.push(message.text());
    });
    page.on("pageerror", (error) => errors.push(String(error)));
    if (context === null) opened.push({ context: ownContext, errors });
    await page.goto(`${server.url}/`);
    const editor = await waitForEditor(page);
    return { page, editor, context: ownContext, errors };
  }

  async function waitForEditor(page) {
    await page.waitForFunction(() => document.getElementById("editor")?.contentWindow?.location.pathname === "/editor.html");
    const editor = page.frames().find((frame) => frame.url().endsWith("/editor.html"));
    await editor.waitForFunction(
      () => !document.documentElement.classList.contains("starting") && document.querySelectorAll("#presetDropdown .preset-dropdown-item").length > 0,
    );
    return editor;
  }

  // A screenshot once the editor's transitions (a switch sliding, a knob turning) have ended.
  async function screenshot(page, editor, name) {
    await editor.evaluate(() => Promise.all(document.getAnimations().map((animation) => animation.finished)));
    await page.screenshot({ path: path.join(SCREENSHOT_DIR, name) });
  }

  const plainValue = (page, id) => page.evaluate((id) => window.tovrelDemo.plugin.plain(window.tovrelDemo.plugin.indexOf(id)), id);

  it("loads without a console error, the editor showing the engine's values", TIMEOUT, async () => {
    const { page, editor } = await openDemo();
    assert.equal(await editor.textContent("#mix_value"), "50%");
    assert.equal(await editor.textContent("#focus_high_value"), "20 kHz");
    assert.equal(await editor.textContent(".preset-name-text"), "Default");
    assert.match(await editor.textContent("#versionLabel"), /^v\d+\.\d+\.\d+$/);
    // The loops come from the engine itself.
    assert.deepEqual(
      await page.$$eval("#source option", (options) => options.map((option) => option.textContent)),
      ["Plucked chords", "Strummed chords", "Bass line", "Slow melody", "Your file"],
    );
    await screenshot(page, editor, "web-demo-loaded.png");
  });

  it("hands the engine what is turned on the page: the worklet renders as render.mjs does", TIMEOUT, async () => {
    const { page, editor } = await openDemo();

    // A real pointer drag up the Blend knob, keys on Mix, a menu and a switch.
    const blend = await editor.locator("#blend_knob .knob-visual").boundingBox();
    await page.mouse.move(blend.x + blend.width / 2, blend.y + blend.height / 2);
    await page.mouse.down();
    await page.mouse.move(blend.x + blend.width / 2, blend.y + blend.height / 2 - 40, { steps: 8 });
    await page.mouse.up();
    await editor.focus("#mix_knob");
    await editor.press("#mix_knob", "PageUp");
    await editor.selectOption("#unison_voices", "7");
    await editor.click("#mono_safe");
    await editor.selectOption("#wobble_shape", "Random");
    await page.waitForFunction(() => window.tovrelDemo.plugin.plain(window.tovrelDemo.plugin.indexOf("wobble_shape")) === 2);

    assert.ok((await plainValue(page, "blend")) > 0.5, "Blend moved up");
    assert.ok((await plainValue(page, "mix")) > 50, "Mix moved up");
    assert.equal(await plainValue(page, "unison_voices"), 4);
    assert.equal(await plainValue(page, "mono_safe"), 0);

    await inTemporaryFolder(async (folder) => {
      const source = await testSignal();
      const presetFile = path.join(folder, "page.json");
      await writeFile(presetFile, JSON.stringify(await page.evaluate(() => window.tovrelDemo.plugin.presetFile())));
      await writeFile(path.join(folder, "in.wav"), writeWav({ sampleRate: SAMPLE_RATE, bitsPerSample: 32, channels: source }));
      await run(process.execPath, [RENDER_MJS, path.join(folder, "in.wav"), path.join(folder, "out.wav"), "--preset-file", presetFile, "--block", "128"]);
      const expected = readWav(await readFile(path.join(folder, "out.wav"))).channels;

      const rendered = await renderInPage(page, source, expected[0].length);
      const difference = largestDifference(rendered, expected);
      console.log(`  worklet against render.mjs: largest difference ${difference.toExponential(2)}`);
      assert.ok(difference <= 1e-5, `largest difference ${difference}`);
    });
  });

  it("returns the input untouched when bypassed", TIMEOUT, async () => {
    const { page } = await openDemo();
    const source = await testSignal();
    const length = source[0].length + 4800;
    const rendered = await renderInPage(page, source, length, { bypass: true });
    const padded = source.map((channel) => {
      const longer = new Float32Array(length);
      longer.set(channel);
      return longer;
    });
    assert.equal(largestDifference(rendered, padded), 0);
  });

  it("keeps a preset saved in the browser after a reload", TIMEOUT, async () => {
    const context = await browser.newContext({ viewport: { width: 1000, height: 860 } });
    try {
      const first = await openDemo(context);
      await first.editor.focus("#feedback_knob");
      await first.editor.press("#feedback_knob", "End");
      await first.editor.click("#savePreset");
      await first.editor.fill("#nameDialogInput", "Long Echoes");
      await first.editor.click("#nameDialogConfirm");
      await first.page.waitForFunction(() => window.tovrelDemo.plugin.preset.name === "Long Echoes");

      const { page, errors } = first;
      await page.reload();
      const editor = await waitForEditor(page);
      assert.equal(await plainValue(page, "feedback"), 0, "a reload starts from the defaults");
      await editor.click("#presetName");
      await editor.click('#presetDropdown .preset-dropdown-item[data-name="Long Echoes"]');
      await editor.waitForFunction(() => document.querySelector(".preset-name-text").textContent === "Long Echoes");
      assert.equal(await plainValue(page, "feedback"), 80);
      assert.equal(await editor.textContent("#feedback_value"), "80%");

      await editor.click("#presetName");
      await editor.click('#presetDropdown .preset-dropdown-item[data-name="Supersaw Synth"]');
      await editor.waitForFunction(() => document.querySelector(".preset-name-text").textContent === "Supersaw Synth");
      assert.equal(await plainValue(page, "unison_voices"), 3);
      await screenshot(page, editor, "web-demo-preset-loaded.png");
      assert.deepEqual(errors, []);
    } finally {
      await context.close();
    }
  });

  it("saves the settings as a preset file that the page's Load takes back", TIMEOUT, async () => {
    const { page, editor } = await openDemo();
    await editor.selectOption("#wobble_era", "80s");
    await editor.focus("#delay_knob");
    await editor.press("#delay_knob", "End");
    const [download] = await Promise.all([page.waitForEvent("download"), page.click("#savePresetFile")]);
    assert.equal(download.suggestedFilename(), "Default.json");

    await inTemporaryFolder(async (folder) => {
      const file = path.join(folder, "Tape Echo.json");
      await download.saveAs(file);
      const saved = JSON.parse(await readFile(file, "utf8"));
      assert.equal(saved.plugin, "Tovrel");
      assert.equal(saved.parameters.delay, 1);

      await editor.press("#delay_knob", "Home");
      await editor.selectOption("#wobble_era", "60s");
      const [chooser] = await Promise.all([page.waitForEvent("filechooser"), editor.click("#loadPreset")]);
      await chooser.setFiles(file);
      await editor.waitForFunction(() => document.querySelector(".preset-name-text").textContent === "Tape Echo");
      assert.equal(await plainValue(page, "delay"), 50);
      assert.equal(await plainValue(page, "wobble_era"), 2);
    });
  });

  it("plays after a click, in a loop or once, bypassed, and the user's own file", TIMEOUT, async () => {
    const { page, editor } = await openDemo();
    assert.equal(await page.evaluate(() => window.tovrelDemo.audio.context), null, "no audio before a click");

    await page.click("#play");
    await page.waitForFunction(() => Number(document.getElementById("meter").getAttribute("aria-valuenow")) > -40);
    assert.equal(await page.getAttribute("#play", "aria-pressed"), "true");
    assert.equal(await page.evaluate(() => window.tovrelDemo.audio.context.state), "running");
    await screenshot(page, editor, "web-demo-playing.png");

    await page.check("#bypass");
    await page.selectOption("#source", "2");
    await page.waitForFunction(() => Number(document.getElementById("meter").getAttribute("aria-valuenow")) > -40);

    await inTemporaryFolder(async (folder) => {
      const file = path.join(folder, "my loop.wav");
      await writeFile(file, writeWav({ sampleRate: 44100, bitsPerSample: 16, channels: [Float32Array.from({ length: 44100 }, (_, i) => 0.5 * Math.sin(i / 20))] }));
      const [chooser] = await Promise.all([page.waitForEvent("filechooser"), page.click("#openFile")]);
      await chooser.setFiles(file);
      await page.waitForFunction(() => document.getElementById("source").selectedOptions[0].textContent === "my loop.wav");
    });
    await page.waitForFunction(() => document.getElementById("status").textContent === "Playing my loop.wav.");

    // Out of the loop, the pass under way plays to its end, then the echoes ring out.
    await page.uncheck("#loop");
    await page.waitForFunction(() => document.getElementById("status").textContent === "Played to the end.");
    assert.equal(await page.getAttribute("#play", "aria-pressed"), "false");
  });
});
