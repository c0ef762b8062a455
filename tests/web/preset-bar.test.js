// The preset bar: the page's wiring against the fake plug-in's preset store,
// and the preset module on its own in a bare test page.

import { test, describe } from "node:test";
import assert from "node:assert/strict";
import { mkdir } from "node:fs/promises";
import path from "node:path";
import {
  useEnvironment,
  openPage,
  openPluginPageForEachTest,
  closePageAfterEachTest,
  flushBridge,
  sentEvents,
  clearSentEvents,
  nativeCalls,
  SCREENSHOT_DIR,
  TIMEOUT,
} from "./harness.js";

const SORTED_FACTORY_PRESETS = [
  "70s Tape Wobble",
  "Cassette Lo-Fi",
  "Default",
  "Hybrid Wobble Unison",
  "Supersaw Synth",
  "Thick Vocals",
];

const env = useEnvironment();

describe("the page's preset bar", () => {
  let page;

  openPluginPageForEachTest(env, (opened) => {
    page = opened.page;
  });

  const presetName = () => page.textContent("#presetName");
  const dropdownOpen = () => page.$eval("#presetDropdown", (d) => d.classList.contains("open"));
  const dropdownItems = () =>
    page.$$eval("#presetDropdown .preset-dropdown-item", (items) =>
      items.map((item) => ({ name: item.textContent, active: item.classList.contains("active") })),
    );
  const activeItems = async () => (await dropdownItems()).filter((i) => i.active).map((i) => i.name);
  const waitForName = async (name) => {
    await page.waitForFunction((n) => document.getElementById("presetName").textContent === n, name);
    await flushBridge(page);
  };

  async function answerDialog(kind, choice) {
    await page.waitForFunction((k) => window.__fakeJuce.presets.openDialogKind() === k, kind);
    await page.evaluate((c) => window.__fakeJuce.presets.answerDialog(c), choice);
    await flushBridge(page);
  }

  const addUserPresets = (names) =>
    page.evaluate((list) => list.forEach((name) => window.__fakeJuce.presets.addUserPreset(name)), names);

  // What the list shows, headings included, in order.
  const dropdownRows = () =>
    page.$$eval("#presetDropdown > *", (rows) =>
      rows.map((row) => (row.classList.contains("preset-dropdown-group") ? `[${row.textContent}]` : row.textContent)),
    );

  async function screenshot(name) {
    await mkdir(SCREENSHOT_DIR, { recursive: true });
    await page.screenshot({ path: path.join(SCREENSHOT_DIR, name) });
  }

  test("start-up shows Default and the sorted preset list with Default active", TIMEOUT, async () => {
    assert.equal(await presetName(), "Default");
    assert.deepEqual(
      await dropdownItems(),
      SORTED_FACTORY_PRESETS.map((name) => ({ name, active: name === "Default" })),
    );
    assert.equal(await dropdownOpen(), false);
  });

  test("next loads the following preset; previous twice from there reaches Cassette Lo-Fi", TIMEOUT, async () => {
    await clearSentEvents(page);
    await page.click("#nextPreset");
    await waitForName("Hybrid Wobble Unison");
    assert.deepEqual(nativeCalls(await sentEvents(page)), [
      { name: "selectNextPreset", params: [] },
      { name: "loadPreset", params: ["Hybrid Wobble Unison"] },
    ]);
    assert.equal(await page.evaluate(() => window.__fakeJuce.presets.current()), "Hybrid Wobble Unison");

    await page.click("#prevPreset");
    await waitForName("Default");
    await page.click("#prevPreset");
    await waitForName("Cassette Lo-Fi");
    assert.deepEqual(await activeItems(), ["Cassette Lo-Fi"]);
  });

  test("cancelling the file dialog or the save dialog changes neither the name nor the list", TIMEOUT, async () => {
    await clearSentEvents(page);
    await page.click("#loadPreset");
    await answerDialog("load", null);
    assert.deepEqual(nativeCalls(await sentEvents(page)).map((c) => c.name), ["loadPresetFromFile"], "no refresh");

    for (const cancel of [() => page.keyboard.press("Escape"), () => page.click("#saveDialogCancel")]) {
      await page.click("#savePreset");
      await page.fill("#savePresetNameInput", "Night Drive");
      await cancel();
      assert.equal(await page.isHidden("#saveDialog"), true);
    }
    await flushBridge(page);
    assert.equal(await presetName(), "Default");
    assert.deepEqual((await dropdownItems()).map((i) => i.name), SORTED_FACTORY_PRESETS);
    assert.deepEqual(nativeCalls(await sentEvents(page)).map((c) => c.name), ["loadPresetFromFile"], "nothing saved");
  });

  test("saving asks on the page for a name, refuses factory names in any letter case and asks before replacing a user preset", TIMEOUT, async () => {
    const message = () => page.textContent("#saveDialogMessage");
    const saveCalls = async () => nativeCalls(await sentEvents(page)).filter((c) => c.name.startsWith("savePreset"));

    await page.click("#savePreset");
    assert.equal(await page.isVisible("#saveDialog"), true);
    assert.equal(await page.evaluate(() => document.activeElement.id), "savePresetNameInput");
    assert.equal(await page.inputValue("#savePresetNameInput"), "", "a factory name is not offered");

    const refusals = [
      { name: "   ", says: "Enter a name for the preset." },
      { name: "Supersaw Synth", says: '"Supersaw Synth" is a factory preset. Choose another name.' },
      { name: "default", says: '"Default" is a factory preset. Choose another name.' },
      { name: "THICK vocals", says: '"Thick Vocals" is a factory preset. Choose another name.' },
      { name: "Night/Drive", says: 'A preset name cannot contain "/" or "\\".' },
    ];
    for (const r of refusals) {
      await page.fill("#savePresetNameInput", r.name);
      await page.keyboard.press("Enter");
      await page.waitForFunction((text) => document.getElementById("saveDialogMessage").textContent === text, r.says);
      assert.equal(await page.isVisible("#saveDialog"), true, r.name);
    }
    assert.deepEqual(await saveCalls(), [], "nothing reached the store");

    await page.fill("#savePresetNameInput", "  Night Drive ");
    await page.keyboard.press("Enter");
    await page.waitForFunction(() => document.getElementById("saveDialog").hidden);
    await flushBridge(page);
    assert.equal(await presetName(), "Night Drive");
    assert.deepEqual(await saveCalls(), [{ name: "savePreset", params: ["Night Drive"] }]);
    assert.deepEqual(await dropdownRows(), ["[Factory]", ...SORTED_FACTORY_PRESETS, "[User]", "Night Drive"]);

    await clearSentEvents(page);
    await page.click("#savePreset");
    assert.equal(await page.inputValue("#savePresetNameInput"), "Night Drive", "the user preset's name is offered");
    await page.keyboard.press("Enter");
    await page.waitForFunction(() => document.getElementById("saveDialogConfirm").textContent === "Replace");
    assert.equal(await message(), 'A user preset named "Night Drive" exists. Replace it?');
    assert.deepEqual(await saveCalls(), [], "not replaced before the user agrees");
    await screenshot("save-dialog.png");

    await page.keyboard.press("Enter");
    await page.waitForFunction(() => document.getElementById("saveDialog").hidden);
    assert.deepEqual(await saveCalls(), [{ name: "savePreset", params: ["Night Drive"] }]);
  });

  test("two quick clicks on next advance two presets", TIMEOUT, async () => {
    // Both clicks land before the plug-in has answered the first.
    await page.evaluate(() => window.__fakeJuce.holdEchoes());
    const box = await page.locator("#nextPreset").boundingBox();
    await page.mouse.click(box.x + box.width / 2, box.y + box.height / 2);
    await page.mouse.click(box.x + box.width / 2, box.y + box.height / 2);
    await page.evaluate(() => window.__fakeJuce.releaseEchoes());
    await flushBridge(page);
    assert.equal(await page.evaluate(() => window.__fakeJuce.presets.current()), "Supersaw Synth");
    assert.equal(await presetName(), "Supersaw Synth");
  });

  test("the name follows the plug-in, a host's session restore included, and marks a modified preset", TIMEOUT, async () => {
    const modifiedMark = () => page.isVisible("#presetName .preset-modified-mark");
    const size = async (selector) => {
      const box = await page.locator(selector).boundingBox();
      return [box.width, box.height];
    };

    await addUserPresets(["Night Drive"]);
    await page.evaluate(() => window.__fakeJuce.restoreSession({ preset: "Night Drive", values: { mix: 70 } }));
    await waitForName("Night Drive");
    assert.equal(await modifiedMark(), false);
    assert.deepEqual(await activeItems(), ["Night Drive"], "a name the list did not hold yet fetches the list");

    await page.evaluate(() => window.__fakeJuce.setParameter("mix", 20));
    await page.waitForSelector("#presetName .preset-modified-mark", { state: "visible" });
    assert.match(await page.getAttribute("#presetName", "title"), /^Night Drive \(modified\)/);
    const [markWidth, markHeight] = await size("#presetName .preset-modified-mark");
    assert.ok(markWidth >= 8 && markHeight >= 8, `a mark of ${markWidth} × ${markHeight} px can be seen`);
    for (const button of ["#prevPreset", "#nextPreset"]) {
      const [width, height] = await size(button);
      assert.ok(width >= 24 && height >= 24, `${button} of ${width} × ${height} px can be hit`);
    }

    await page.click("#presetName");
    await page.click("#presetDropdown .preset-dropdown-item >> text=Thick Vocals");
    await waitForName("Thick Vocals");
    await flushBridge(page);
    assert.equal(await modifiedMark(), false);
  });

  test("the list opens under the name, scrolled to the current preset, with factory and user presets apart", TIMEOUT, async () => {
    const userPresets = Array.from({ length: 12 }, (_, i) => `Warm ${String(i + 1).padStart(2, "0")}`);
    await addUserPresets(userPresets);
    await page.evaluate(() => window.__fakeJuce.restoreSession({ preset: "Warm 11" }));
    await waitForName("Warm 11");

    await page.click("#presetName");
    await page.waitForFunction(() => document.querySelector("#presetDropdown .highlighted")?.textContent === "Warm 11");
    await screenshot("preset-list.png");

    assert.deepEqual(await dropdownRows(), ["[Factory]", ...SORTED_FACTORY_PRESETS, "[User]", ...userPresets]);
    const geometry = await page.evaluate(() => {
      const box = (element) => element.getBoundingClientRect();
      const name = box(document.getElementById("presetName"));
      const list = box(document.getElementById("presetDropdown"));
      const current = box(document.querySelector("#presetDropdown .active"));
      return { nameCentre: name.left + name.width / 2, listCentre: list.left + list.width / 2, nameBottom: name.bottom, list, current };
    });
    assert.ok(Math.abs(geometry.nameCentre - geometry.listCentre) < 1, "centred under the name");
    assert.ok(geometry.list.top > geometry.nameBottom && geometry.list.top - geometry.nameBottom < 12, "right under the name");
    assert.ok(
      geometry.current.top >= geometry.list.top && geometry.current.bottom <= geometry.list.bottom,
      "the current preset is in view",
    );
  });

  test("the list answers the keyboard: arrows move, Enter loads, Escape closes", TIMEOUT, async () => {
    const highlighted = () => page.$eval("#presetDropdown", (list) => list.querySelector(".highlighted")?.textContent ?? null);

    await page.focus("#presetName");
    await page.keyboard.press("Enter");
    await page.waitForFunction(() => document.querySelector("#presetDropdown .highlighted") !== null);
    assert.equal(await highlighted(), "Default");
    await page.keyboard.press("ArrowDown");
    await page.keyboard.press("ArrowDown");
    await page.keyboard.press("ArrowUp");
    assert.equal(await highlighted(), "Hybrid Wobble Unison");

    await clearSentEvents(page);
    await page.keyboard.press("Enter");
    await waitForName("Hybrid Wobble Unison");
    await page.waitForFunction(() => !document.getElementById("presetDropdown").classList.contains("open"));
    assert.deepEqual(nativeCalls(await sentEvents(page)), [{ name: "loadPreset", params: ["Hybrid Wobble Unison"] }]);
    assert.equal(await page.evaluate(() => document.activeElement.id), "presetName", "focus returns to the name");

    await page.keyboard.press("ArrowDown");
    assert.equal(await dropdownOpen(), true);
    await page.keyboard.press("End");
    await page.keyboard.press("Escape");
    assert.equal(await dropdownOpen(), false);
    assert.equal(await presetName(), "Hybrid Wobble Unison", "Escape loads nothing");
  });

  test("a file loaded from outside the preset folders shows its base name and marks no entry", TIMEOUT, async () => {
    await page.click("#loadPreset");
    await answerDialog("load", { path: "/Volumes/Stick/Warm Tape.json", content: '{"parameters":{"mix":0.3}}' });
    await waitForName("Warm Tape");
    assert.deepEqual(await activeItems(), []);
    assert.deepEqual((await dropdownItems()).map((i) => i.name), SORTED_FACTORY_PRESETS);

  });

  test("a file that does not load says why on the page until the next click, and changes nothing", TIMEOUT, async () => {
    const notice = async () => ((await page.isVisible("#presetNotice")) ? page.textContent("#presetNotice") : null);
    const cases = [
      { file: { path: "/Volumes/Stick/notes.json", content: "[1, 2, 3]" }, says: "The file was not loaded: not a Tovrel preset." },
      { file: { path: "/Volumes/Stick/notes.txt", content: "Tuesday: strings" }, says: "The file was not loaded: not a Tovrel preset." },
      { file: { path: "/Volumes/Gone/Warm Tape.json" }, says: "The file was not loaded: could not read the file." },
      { file: null, says: null },
    ];
    for (const c of cases) {
      await page.click("#loadPreset");
      await answerDialog("load", c.file);
      const label = c.file?.path ?? "cancelled";
      assert.equal(await notice(), c.says, label);
      assert.equal(await presetName(), "Default", `${label}: the name stays`);
      await page.click("#wobble_panel");
      assert.equal(await notice(), null, `${label}: gone after the next click`);
    }
  });

  test("the dropdown opens and closes on the name, closes on a click outside, and after an item's load answered", TIMEOUT, async () => {
    const tooltips = () =>
      page.evaluate(() => [...document.querySelectorAll("#presetName, #presetDropdown *")].map((e) => e.title).filter(Boolean));

    await page.click("#presetName");
    assert.equal(await dropdownOpen(), true, "first click on the name opens");
    assert.deepEqual(await tooltips(), [], "no tooltip over the open list");
    await page.click("#presetName");
    assert.equal(await dropdownOpen(), false, "second click closes");
    assert.deepEqual(await tooltips(), ["Default\nClick to see all presets"], "the name's tooltip is back");

    await page.click("#presetName");
    await page.click("#wobble_panel");
    assert.equal(await dropdownOpen(), false, "a click outside the bar closes");

    await page.evaluate(() => {
      window.__fakeJuce.setNativeFunction(
        "loadPreset",
        () => new Promise((resolve) => {
          window.answerLoad = () => resolve(true);
        }),
      );
    });
    await page.click("#presetName");
    await page.click("#presetDropdown .preset-dropdown-item >> text=Thick Vocals");
    await flushBridge(page);
    assert.equal(await dropdownOpen(), true, "stays open while the load is unanswered");
    assert.equal(await presetName(), "Default");

    await page.evaluate(() => window.answerLoad());
    await waitForName("Thick Vocals");
    await page.waitForFunction(() => !document.getElementById("presetDropdown").classList.contains("open"));
    assert.deepEqual(await activeItems(), ["Thick Vocals"]);
  });
});

describe("the preset module on its own", () => {
  const MODULE_PAGE = `<!DOCTYPE html>
<div id="bar"></div>
<span id="otherDisplay"></span>
<script type="module">
  import { PresetManager, createPresetBar } from "/modules/preset-manager.js";
  window.presetModule = { PresetManager, createPresetBar };
  if (window.__JUCE__) {
    import("/js/juce/index.js").then(({ getNativeFunction }) => {
      window.presetModule.getNativeFunction = getNativeFunction;
    });
  }
</script>`;

  let opened;
  let page;

  async function openModulePage({ fakeBackend = true } = {}) {
    opened = await openPage(env(), { fakeBackend, urlPath: "/preset-module-test.html", html: MODULE_PAGE });
    page = opened.page;
    await page.waitForFunction(
      (needsLibrary) => window.presetModule && (!needsLibrary || window.presetModule.getNativeFunction),
      fakeBackend,
    );
  }

  const messages = (type) => opened.consoleMessages.filter((m) => m.type === type).map((m) => m.text);

  closePageAfterEachTest(() => opened);

  test("the module offers its class and bar builder as globals too", TIMEOUT, async () => {
    await openModulePage();
    assert.equal(
      await page.evaluate(
        () =>
          window.HalvornPresetManager === window.presetModule.PresetManager &&
          window.createPresetBar === window.presetModule.createPresetBar,
      ),
      true,
    );
  });

  test("without getNativeFunction the manager logs the error and its buttons do nothing", TIMEOUT, async () => {
    await openModulePage();
    await page.evaluate(() => {
      window.bar = window.createPresetBar("bar", {});
    });
    await flushBridge(page);
    await clearSentEvents(page);

    for (const selector of [".preset-prev", ".preset-next", ".preset-load", ".preset-save"]) await page.click(selector);
    await flushBridge(page);

    assert.deepEqual(messages("error"), ["[PresetManager] getNativeFunction not provided - native functions unavailable"]);
    assert.deepEqual(await sentEvents(page), []);
    assert.equal(await page.textContent(".preset-name"), "Default");
    assert.equal(await page.evaluate(() => window.bar.isInitialized), false);
  });

  test("createPresetBar builds a working bar, lets the caller's options win, and reports a missing container", TIMEOUT, async () => {
    await openModulePage();

    assert.equal(await page.evaluate(() => window.createPresetBar("nowhere", {}) === undefined), true);
    assert.deepEqual(messages("error"), ["[PresetManager] Container not found: nowhere"]);

    await page.evaluate(async () => {
      const { getNativeFunction } = window.presetModule;
      window.bar = window.createPresetBar("bar", { getNativeFunction });
      await window.bar.initialize();
    });
    const buttons = await page.$$eval("#bar .preset-bar > *", (children) =>
      children.map((c) => [c.tagName, c.className, c.textContent, c.title]),
    );
    assert.deepEqual(buttons, [
      ["BUTTON", "preset-prev", "<", "Previous preset"],
      ["SPAN", "preset-name", "Default", ""],
      ["BUTTON", "preset-next", ">", "Next preset"],
      ["BUTTON", "preset-load", "Load", "Load preset from file"],
      ["BUTTON", "preset-save", "Save", "Save preset"],
    ]);

    await page.click(".preset-next");
    await page.waitForFunction(() => document.querySelector(".preset-name").textContent === "Hybrid Wobble Unison");

    await page.evaluate(async () => {
      const { getNativeFunction } = window.presetModule;
      const display = document.getElementById("otherDisplay");
      window.bar = window.createPresetBar("bar", { getNativeFunction, displayElement: display });
      await window.bar.initialize();
    });
    assert.equal(await page.textContent("#otherDisplay"), "Hybrid Wobble Unison");
  });

  test("the manager waits for the native bridge before it starts", TIMEOUT, async () => {
    await openModulePage({ fakeBackend: false });
    const state = await page.evaluate(async () => {
      const answers = { getCurrentPreset: "Thick Vocals", getPresetList: ["Thick Vocals"] };
      const manager = new window.presetModule.PresetManager({
        getNativeFunction: (name) => async () => answers[name],
      });
      const started = manager.initialize();
      await new Promise((resolve) => setTimeout(resolve, 200));
      const before = manager.isInitialized;
      window.__JUCE__ = { backend: { addEventListener() {} } };
      await started;
      return { before, after: manager.isInitialized, current: manager.getCurrentPreset() };
    });
    assert.deepEqual(state, { before: false, after: true, current: "Thick Vocals" });
  });

  test("saving by name trims it, refreshes and reports the change; an empty name is refused", TIMEOUT, async () => {
    await openModulePage();
    const result = await page.evaluate(async () => {
      const changes = [];
      const lists = [];
      const manager = new window.presetModule.PresetManager({
        getNativeFunction: window.presetModule.getNativeFunction,
        onPresetChanged: (name) => changes.push(name),
        onPresetListUpdated: (list) => lists.push(list),
      });
      await manager.initialize();
      window.__fakeJuce.clearSentEvents();
      const empty = await manager.savePreset("   ");
      const saved = await manager.savePreset("  Night Drive ");
      return { empty, saved, changes, lastList: lists.at(-1), current: manager.getCurrentPreset() };
    });

    assert.equal(result.empty, false);
    assert.deepEqual(messages("warning"), ["[PresetManager] Empty preset name"]);
    assert.equal(result.saved, true);
    assert.equal(result.current, "Night Drive");
    assert.deepEqual(result.changes, ["Night Drive"]);
    assert.ok(result.lastList.includes("Night Drive"), "the list was fetched again");
    assert.deepEqual(nativeCalls(await sentEvents(page))[0], { name: "savePreset", params: ["Night Drive"] });
  });

  test("deleting refuses factory presets, and deleting the current user preset falls back to Default", TIMEOUT, async () => {
    await openModulePage();
    await page.evaluate(() => ["Night Drive", "Glass Choir"].forEach((n) => window.__fakeJuce.presets.addUserPreset(n)));

    const result = await page.evaluate(async () => {
      const manager = new window.presetModule.PresetManager({ getNativeFunction: window.presetModule.getNativeFunction });
      await manager.initialize();
      await manager.loadPreset("Night Drive");
      window.__fakeJuce.clearSentEvents();
      const factory = await manager.deletePreset("Supersaw Synth");
      const factoryCalls = window.__fakeJuce.sentEvents().map((e) => e.payload.name);
      const user = await manager.deletePreset("Night Drive");
      return { factory, factoryCalls, user, current: manager.getCurrentPreset(), list: manager.getPresetList() };
    });

    assert.equal(result.factory, false);
    assert.deepEqual(messages("warning"), ["[PresetManager] Cannot delete factory presets"]);
    assert.deepEqual(result.factoryCalls, ["isFactoryPreset"], "a factory preset is never sent for deletion");
    assert.equal(result.user, true);
    assert.equal(result.current, "Default");
    assert.deepEqual(result.list, [...SORTED_FACTORY_PRESETS.slice(0, 2), "Default", "Glass Choir", ...SORTED_FACTORY_PRESETS.slice(3)]);
  });

  test("the delete button asks first and deletes the current preset only on consent", TIMEOUT, async () => {
    await openModulePage();
    await page.evaluate(() => window.__fakeJuce.presets.addUserPreset("Night Drive"));
    await page.evaluate(async () => {
      const button = document.createElement("button");
      button.id = "deleteButton";
      document.body.append(button);
      window.manager = new window.presetModule.PresetManager({
        getNativeFunction: window.presetModule.getNativeFunction,
        deleteButton: button,
      });
      await window.manager.initialize();
      await window.manager.loadPreset("Night Drive");
    });

    const questions = [];
    for (const consent of [false, true]) {
      page.once("dialog", (dialog) => {
        questions.push(dialog.message());
        return consent ? dialog.accept() : dialog.dismiss();
      });
      await page.click("#deleteButton");
      await flushBridge(page);
      const listed = await page.evaluate(() => window.__fakeJuce.presets.list().includes("Night Drive"));
      assert.equal(listed, !consent, `consent ${consent}`);
    }
    assert.deepEqual(questions, ['Delete preset "Night Drive"?', 'Delete preset "Night Drive"?']);
  });

  test("a failed native call is logged and resolves to false or to a failed dialog answer", TIMEOUT, async () => {
    await openModulePage();
    const results = await page.evaluate(async () => {
      const manager = new window.presetModule.PresetManager({
        getNativeFunction: () => () => Promise.reject(new Error("bridge down")),
      });
      await manager.initialize();
      return {
        initialized: manager.isInitialized,
        refresh: await manager.refresh(),
        loadPreset: await manager.loadPreset("Default"),
        selectNext: await manager.selectNext(),
        selectPrevious: await manager.selectPrevious(),
        savePreset: await manager.savePreset("Night Drive"),
        saveWithDialog: await manager.saveWithDialog(),
        loadFromFile: await manager.loadFromFile(),
        deletePreset: await manager.deletePreset("Night Drive"),
        isFactoryPreset: await manager.isFactoryPreset("Default"),
        current: manager.getCurrentPreset(),
      };
    });

    const failedDialog = { success: false, name: "" };
    assert.deepEqual(results, {
      initialized: true,
      refresh: false,
      loadPreset: false,
      selectNext: false,
      selectPrevious: false,
      savePreset: false,
      saveWithDialog: failedDialog,
      loadFromFile: failedDialog,
      deletePreset: false,
      isFactoryPreset: false,
      current: "Default",
    });

    const expectedLines = [
      "[PresetManager] Refresh failed:",
      "[PresetManager] Refresh failed:",
      "[PresetManager] Load failed:",
      "[PresetManager] selectNext failed:",
      "[PresetManager] selectPrevious failed:",
      "[PresetManager] Save failed:",
      "[PresetManager] saveWithDialog failed:",
      "[PresetManager] loadFromFile failed:",
      "[PresetManager] Delete failed:",
      "[PresetManager] isFactoryPreset failed:",
    ];
    const errors = messages("error");
    assert.equal(errors.length, expectedLines.length, errors.join("\n"));
    expectedLines.forEach((line, i) => {
      assert.ok(errors[i].startsWith(`${line} `) && errors[i].includes("bridge down"), `${errors[i]} starts with ${line}`);
    });
  });

  test("a dialog replaced by another never answers, and its call keeps waiting", TIMEOUT, async () => {
    await openModulePage();
    const outcome = await page.evaluate(async () => {
      const manager = new window.presetModule.PresetManager({ getNativeFunction: window.presetModule.getNativeFunction });
      await manager.initialize();

      let saveSettled = false;
      manager.saveWithDialog().finally(() => {
        saveSettled = true;
      });
      const waitForDialog = async (kind) => {
        while (window.__fakeJuce.presets.openDialogKind() !== kind) await new Promise((r) => setTimeout(r, 10));
      };
      await waitForDialog("save");
      const loading = manager.loadFromFile();
      await waitForDialog("load");
      window.__fakeJuce.presets.answerDialog({ path: "/tmp/Warm Tape.json", content: "{}" });
      const loaded = await loading;
      await new Promise((r) => setTimeout(r, 200));
      return { loaded, saveSettled, current: manager.getCurrentPreset() };
    });

    assert.deepEqual(outcome, { loaded: { success: true, name: "Warm Tape" }, saveSettled: false, current: "Warm Tape" });
  });
});
