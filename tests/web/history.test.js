// Undo and redo of the user's gestures, and the A/B compare slots, against the
// fake plug-in: what one step is, what an undo sends the host, what makes no
// step, and how the slots switch and copy.

import { test, describe } from "node:test";
import assert from "node:assert/strict";
import {
  useEnvironment,
  openPluginPage,
  openPluginPageForEachTest,
  closePageAfterEachTest,
  settle,
  flushBridge,
  sentEvents,
  clearSentEvents,
  eventsFor,
  nativeCalls,
  assertClose,
  hostOf,
  TIMEOUT,
} from "./harness.js";

const env = useEnvironment();

// Every parameter's plain value in the fake plug-in.
const allValues = (page) =>
  page.evaluate(() => Object.fromEntries(window.__JUCE__.initialisationData.tovrelParameters.flat().map((d) => [d.id, window.__fakeJuce.parameterValue(d.id)])));

// What the page sent for each parameter, as event types and values in order.
function gesturesByParameter(events) {
  const gestures = {};
  for (const { eventId, payload } of events) {
    const match = eventId.match(/^__juce__(slider|comboBox|toggle)(.+)$/);
    if (match === null || payload.eventType === "requestInitialUpdate") continue;
    (gestures[match[2]] ??= []).push(payload.eventType === "valueChanged" ? "value" : payload.eventType);
  }
  return gestures;
}

describe("undo and redo", () => {
  let page;
  let host;

  openPluginPageForEachTest(env, (opened) => {
    page = opened.page;
    host = hostOf(page);
  });

  async function centreOf(selector) {
    const box = await page.locator(selector).boundingBox();
    return { x: box.x + box.width / 2, y: box.y + box.height / 2 };
  }

  async function drag(selector, upwards) {
    const { x, y } = await centreOf(selector);
    await page.mouse.move(x, y);
    await page.mouse.down();
    await page.mouse.move(x, y - upwards / 2, { steps: 3 });
    await page.mouse.move(x, y - upwards, { steps: 3 });
    await page.mouse.up();
    await settle(page);
  }

  const undoAvailable = () => page.getAttribute("#undoButton", "aria-disabled").then((v) => v === "false");
  const undo = async () => {
    await page.keyboard.press("Control+z");
    await settle(page);
  };
  const redo = async (keys = "Control+Shift+z") => {
    await page.keyboard.press(keys);
    await settle(page);
  };

  // Each gesture changes some parameters; one undo puts back exactly those.
  const GESTURES = [
    { name: "a drag", act: () => drag("#mix_knob .knob-visual", 60), changes: { mix: 80 } },
    {
      name: "a burst of wheel notches",
      act: async () => {
        const { x, y } = await centreOf("#blend_knob .knob-visual");
        await page.mouse.move(x, y);
        for (let notch = 0; notch < 4; notch++) await page.mouse.wheel(0, -100);
      },
      changes: { blend: 0.58 },
    },
    {
      name: "a burst of arrow keys",
      act: async () => {
        await page.focus("#wobble_depth_knob");
        for (let press = 0; press < 5; press++) await page.keyboard.press("ArrowUp");
      },
      changes: { wobble_depth: 35 },
    },
    { name: "a menu choice", act: () => page.selectOption("#unison_voices", { value: "4" }), changes: { unison_voices: 4 } },
    { name: "a switch", act: () => page.click("#wobble_sync"), changes: { wobble_sync: 1 } },
    {
      name: "a double-click reset",
      before: async () => {
        await host.set("feedback", 40);
        await settle(page);
      },
      act: () => page.dblclick("#feedback_knob .knob-visual"),
      changes: { feedback: 0 },
    },
    {
      name: "a preset chosen from the list",
      act: async () => {
        await page.click("#presetName");
        await page.click('#presetDropdown .preset-dropdown-item[data-name="Supersaw Synth"]');
      },
      changes: { blend: 1, wobble_depth: 0, unison_voices: 3, unison_detune: 25, unison_spread: 90, width: 150, mix: 70, mono_safe: 0, delay: 5, feedback: 10, random_amt: 20 },
    },
    {
      name: "a preset stepped to",
      act: () => page.click("#prevPreset"),
      changes: {
        blend: 0.3, wobble_era: 2, wobble_rate: 3, wobble_depth: 50, wobble_shape: 2, unison_voices: 0, unison_detune: 8, unison_spread: 50,
        width: 90, mix: 55, focus_low: 60, focus_high: 10000, delay: 3, feedback: 15, random_amt: 30,
      },
    },
    {
      name: "a preset file loaded",
      act: async () => {
        await page.click("#loadPreset");
        await page.waitForFunction(() => window.__fakeJuce.presets.openDialogKind() === "load");
        await page.evaluate(() => window.__fakeJuce.presets.answerDialog({ path: "/tmp/Dark.json", content: '{"parameters":{"mix":0.1,"wobble_shape":0.5}}' }));
      },
      changes: { mix: 10, wobble_shape: 1 },
    },
  ];

  test("each gesture is one step: undo puts back what it changed and redo does it again, one host gesture per parameter", TIMEOUT, async () => {
    const descriptions = await page.evaluate(() => window.__JUCE__.initialisationData.tovrelParameters.flat());
    const kindOf = Object.fromEntries(descriptions.map((d) => [d.id, d.kind]));
    const defaults = Object.fromEntries(descriptions.map((d) => [d.id, d.defaultValue]));
    for (const gesture of GESTURES) {
      // Each starts from the defaults and the Default preset, as the host would set them.
      await page.evaluate((values) => window.__fakeJuce.restoreSession({ preset: "Default", values }), defaults);
      await settle(page);
      await gesture.before?.();
      const before = await allValues(page);
      await gesture.act();
      // A burst ends after half a second of quiet.
      await page.waitForFunction(() => document.getElementById("undoButton").getAttribute("aria-disabled") === "false");
      await page.waitForTimeout(600);
      await settle(page);
      const after = await allValues(page);
      const changed = Object.keys(after).filter((id) => Math.abs(after[id] - before[id]) > 1e-6);
      assert.deepEqual(changed.sort(), Object.keys(gesture.changes).sort(), `${gesture.name} changes what it should`);
      for (const [id, value] of Object.entries(gesture.changes)) assertClose(after[id], value, 1e-3, `${gesture.name}: ${id}`);

      await clearSentEvents(page);
      await undo();
      assert.deepEqual(await allValues(page), before, `one undo takes back ${gesture.name}`);
      const sent = gesturesByParameter(await sentEvents(page));
      for (const id of changed) {
        const expected = kindOf[id] === "float" ? ["sliderDragStarted", "value", "sliderDragEnded"] : ["value"];
        assert.deepEqual(sent[id], expected, `${gesture.name}: ${id} as one gesture`);
      }
      assert.deepEqual(Object.keys(sent).sort(), [...changed].sort(), `${gesture.name}: the undo touches nothing else`);

      await redo();
      assert.deepEqual(await allValues(page), after, `redo does ${gesture.name} again`);
    }
  });

  test("undoing a preset load brings back the preset before it with its modified mark, and redo the loaded one", TIMEOUT, async () => {
    const shown = () =>
      page.evaluate(() => ({
        name: document.querySelector("#presetName .preset-name-text").textContent,
        modified: document.querySelector("#presetName .preset-name-text").classList.contains("modified"),
      }));
    const shownAfterTheEditorSpeaks = async (expected) => {
      await page.waitForFunction((name) => document.querySelector("#presetName .preset-name-text").textContent === name, expected.name);
      await settle(page);
      assert.deepEqual(await shown(), expected);
    };

    await host.set("mix", 20);
    await settle(page);
    await shownAfterTheEditorSpeaks({ name: "Default", modified: true });

    await page.click("#presetName");
    await page.click('#presetDropdown .preset-dropdown-item[data-name="Supersaw Synth"]');
    await page.waitForFunction(() => document.getElementById("undoButton").getAttribute("aria-disabled") === "false");
    await shownAfterTheEditorSpeaks({ name: "Supersaw Synth", modified: false });

    // Not "Supersaw Synth" marked modified, which a save would overwrite with other values.
    await undo();
    await shownAfterTheEditorSpeaks({ name: "Default", modified: true });
    assert.equal(await host.value("mix"), 20);

    await redo();
    await shownAfterTheEditorSpeaks({ name: "Supersaw Synth", modified: false });
    assert.equal(await host.value("mix"), 70);
  });

  test("steps undo in order, more than a hundred of them, from the buttons and every shortcut", TIMEOUT, async () => {
    const start = await allValues(page);
    // 120 single-step choices, alternating two menus.
    await page.evaluate(() => {
      for (let i = 0; i < 120; i++) {
        const select = document.getElementById(i % 2 === 0 ? "wobble_era" : "wobble_shape");
        select.value = String(i % 3);
        select.dispatchEvent(new Event("change"));
      }
    });
    await settle(page);
    const end = await allValues(page);
    assert.equal(end.wobble_era, 118 % 3);

    for (let step = 0; step < 120; step++) await page.keyboard.press("Control+z");
    await settle(page);
    assert.deepEqual(await allValues(page), start, "back to the start after 120 undos");
    assert.equal(await undoAvailable(), false, "nothing left to undo");

    await page.click("#redoButton");
    await settle(page);
    assert.equal(await host.value("wobble_era"), 0);
    await redo("Control+y");
    assert.equal(await host.value("wobble_shape"), 1);
    await redo("Control+Shift+z");
    assert.equal(await host.value("wobble_era"), 2);
    await page.click("#undoButton");
    await settle(page);
    assert.equal(await host.value("wobble_era"), 0);
    assert.match(await page.getAttribute("#undoButton", "title"), /^Undo Wobble Shape \(Ctrl\+Z\)$/);

    // A new step drops what could have been redone.
    await page.selectOption("#unison_dist", { value: "1" });
    await flushBridge(page);
    assert.equal(await page.getAttribute("#redoButton", "aria-disabled"), "true");
  });

  test("changes from the host are no steps, and an undo puts back the user's own value over them", TIMEOUT, async () => {
    await host.set("mix", 30);
    await host.set("wobble_era", 2);
    await settle(page);
    assert.equal(await undoAvailable(), false, "the host's changes left nothing to undo");
    await undo();
    assert.equal(await host.value("mix"), 30);

    await drag("#mix_knob .knob-visual", 40);
    assertClose(await host.value("mix"), 50, 1e-3);
    await host.set("mix", 70);
    await settle(page);
    await undo();
    assertClose(await host.value("mix"), 30, 1e-3, "the value before the user's drag");
    assert.equal(await host.value("wobble_era"), 2, "the host's choice stays");
  });

  test("undo reaches the page wherever its focus is, but not a dialog's text field, and nothing is kept for the next editor", TIMEOUT, async () => {
    await page.selectOption("#wobble_shape", { value: "2" });
    await flushBridge(page);

    await page.click("#savePreset");
    await page.keyboard.type("Night");
    await page.keyboard.press("Control+z");
    await settle(page);
    assert.equal(await host.value("wobble_shape"), 2, "the dialog's field keeps Ctrl+Z to itself");
    await page.keyboard.press("Escape");

    await page.focus("#mix_knob");
    await undo();
    assert.equal(await host.value("wobble_shape"), 0);

    // The same browser storage, a new editor: nothing to undo.
    await page.selectOption("#wobble_shape", { value: "1" });
    await flushBridge(page);
    await page.reload();
    await page.waitForFunction(() => window.__fakeJuce.sentEvents().some((e) => e.eventId === "pageReady"));
    await settle(page);
    assert.equal(await undoAvailable(), false);
    await undo();
    assert.deepEqual(gesturesByParameter(await sentEvents(page)).wobble_shape, undefined, "nothing sent");
  });
});

describe("A/B compare", () => {
  let opened;
  let page;
  let host;

  closePageAfterEachTest(() => opened);

  async function open(options) {
    opened = await openPluginPage(env(), options);
    page = opened.page;
    host = hostOf(page);
  }

  const slotShown = () =>
    page.evaluate(() => ({
      A: document.getElementById("compareA").getAttribute("aria-pressed"),
      B: document.getElementById("compareB").getAttribute("aria-pressed"),
      copy: document.getElementById("copyCompare").getAttribute("aria-label"),
    }));
  const modifiedMark = () => page.isVisible("#presetName .preset-modified-mark");

  test("switching slots brings each one's settings back, the modified mark with them, and is a step", TIMEOUT, async () => {
    await open();
    assert.deepEqual(await slotShown(), { A: "true", B: "false", copy: "Copy A to B" });

    await host.set("mix", 20);
    await settle(page);
    assert.equal(await modifiedMark(), true, "A is modified");

    await clearSentEvents(page);
    await page.click("#compareB");
    await page.waitForFunction(() => document.getElementById("compareB").getAttribute("aria-pressed") === "true");
    await settle(page);
    assert.deepEqual(nativeCalls(await sentEvents(page)), [{ name: "selectCompareSlot", params: ["B"] }]);
    assert.deepEqual(await slotShown(), { A: "false", B: "true", copy: "Copy B to A" });
    assert.equal(await host.value("mix"), 50, "B holds the settings the editor opened with");
    assert.equal(await modifiedMark(), false, "B is not modified");

    await page.click("#compareB");
    await flushBridge(page);
    assert.deepEqual(nativeCalls(await sentEvents(page)).length, 1, "the slot in use is not selected again");

    await page.keyboard.press("Control+z");
    await page.waitForFunction(() => document.getElementById("compareA").getAttribute("aria-pressed") === "true");
    await settle(page);
    assert.equal(await host.value("mix"), 20, "undo switches back to A");
    assert.equal(await modifiedMark(), true);
    await page.keyboard.press("Control+y");
    await page.waitForFunction(() => document.getElementById("compareB").getAttribute("aria-pressed") === "true");
  });

  test("copying puts the slot in use into the other one and says so", TIMEOUT, async () => {
    await open();
    await host.set("mix", 20);
    await settle(page);
    await page.focus("#copyCompare");
    await page.keyboard.press("Enter");
    await page.waitForFunction(() => document.getElementById("presetNoticeText").textContent === "Copied A to B.");
    await page.click("#compareB");
    await page.waitForFunction(() => document.getElementById("compareB").getAttribute("aria-pressed") === "true");
    await settle(page);
    assert.equal(await host.value("mix"), 20);
    assert.equal(await page.getAttribute("#presetNotice", "role"), "status");
  });

  test("the slot shown follows the editor, a host's restored session included", TIMEOUT, async () => {
    await open();
    await page.evaluate(() => window.__fakeJuce.restoreSession({ preset: "Default", compareSlot: "B" }));
    await page.waitForFunction(() => document.getElementById("compareB").getAttribute("aria-pressed") === "true");
    assert.deepEqual(await slotShown(), { A: "false", B: "true", copy: "Copy B to A" });
    assert.equal(await page.getAttribute("#undoButton", "aria-disabled"), "true", "the host's switch is no step");
  });
});
