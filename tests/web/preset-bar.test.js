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
      items.map((item) => ({ name: item.dataset.name, active: item.classList.contains("active") })),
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
      rows.map((row) =>
        row.classList.contains("preset-dropdown-group") ? `[${row.textContent}]` : row.querySelector(".preset-entry-name").textContent,
      ),
    );
  const FACTORY_HEADING = "[Factory \u00b7 read-only]";
  const dialogMessage = () => page.textContent("#nameDialogMessage");
  const notice = async () => ((await page.isVisible("#presetNotice")) ? page.textContent("#presetNoticeText") : null);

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

    for (const cancel of [() => page.keyboard.press("Escape"), () => page.click("#nameDialogCancel")]) {
      await page.click("#savePreset");
      await page.fill("#nameDialogInput", "Night Drive");
      await cancel();
      assert.equal(await page.isHidden("#nameDialog"), true);
    }
    await flushBridge(page);
    assert.equal(await presetName(), "Default");
    assert.deepEqual((await dropdownItems()).map((i) => i.name), SORTED_FACTORY_PRESETS);
    assert.deepEqual(nativeCalls(await sentEvents(page)).map((c) => c.name), ["loadPresetFromFile"], "nothing saved");
  });

  test("saving asks on the page for a name, refuses what the store would and says why, and asks before replacing a user preset", TIMEOUT, async () => {
    const saveCalls = async () => nativeCalls(await sentEvents(page)).filter((c) => c.name.startsWith("savePreset"));

    await page.click("#savePreset");
    assert.equal(await page.isVisible("#nameDialog"), true);
    assert.equal(await page.evaluate(() => document.activeElement.id), "nameDialogInput");
    assert.equal(await page.inputValue("#nameDialogInput"), "", "a factory name is not offered");

    const refusals = [
      { name: "   ", says: "Enter a name for the preset." },
      { name: "Supersaw Synth", says: '"Supersaw Synth" is a factory preset. Choose another name.' },
      { name: "default", says: '"Default" is a factory preset. Choose another name.' },
      { name: "THICK vocals", says: '"Thick Vocals" is a factory preset. Choose another name.' },
      { name: "Night/Drive", says: 'A preset name cannot contain "/". None of / \\ : * ? " < > | can be in a name.' },
      { name: 'Mix: "A"?', says: 'A preset name cannot contain ":" or """ or "?". None of / \\ : * ? " < > | can be in a name.' },
      { name: "..", says: 'A preset cannot be called "..".' },
      { name: "x".repeat(101), says: "The name is too long: 101 characters, and a preset name can have at most 100." },
      { name: "語".repeat(90), says: "The name is too long to be a file name: its letters take more than 250 bytes. Shorten it." },
    ];
    for (const r of refusals) {
      await page.fill("#nameDialogInput", r.name);
      await page.keyboard.press("Enter");
      await page.waitForFunction((text) => document.getElementById("nameDialogMessage").textContent === text, r.says);
      assert.equal(await page.isVisible("#nameDialog"), true, r.name);
    }
    assert.deepEqual(await saveCalls(), [], "nothing reached the store");

    await page.fill("#nameDialogInput", "  Night Drive ");
    await page.keyboard.press("Enter");
    await page.waitForFunction(() => document.getElementById("nameDialog").hidden);
    await flushBridge(page);
    assert.equal(await presetName(), "Night Drive");
    assert.deepEqual(await saveCalls(), [{ name: "savePreset", params: ["Night Drive"] }]);
    assert.deepEqual(await dropdownRows(), [FACTORY_HEADING, ...SORTED_FACTORY_PRESETS, "[User]", "Night Drive"]);
    assert.equal(await notice(), 'Saved "Night Drive".');

    await clearSentEvents(page);
    await page.click("#savePreset");
    assert.equal(await page.inputValue("#nameDialogInput"), "Night Drive", "the user preset's name is offered");
    await page.keyboard.press("Enter");
    await page.waitForFunction(() => document.getElementById("nameDialogConfirm").textContent === "Replace");
    assert.equal(await dialogMessage(), 'A user preset named "Night Drive" exists. Replace it?');
    assert.deepEqual(await saveCalls(), [], "not replaced before the user agrees");
    await screenshot("save-dialog.png");

    await page.keyboard.press("Enter");
    await page.waitForFunction(() => document.getElementById("nameDialog").hidden);
    assert.deepEqual(await saveCalls(), [{ name: "savePreset", params: ["Night Drive"] }]);
  });

  test("a name in any script saves, lists, steps, loads and shows exactly, in composed form", TIMEOUT, async () => {
    // Typed as the user might: some with decomposed accents, which are one name with the composed ones.
    const names = [
      { typed: "Chörus", stored: "Chörus" },
      { typed: "Cafe\u0301 Noir", stored: "Caf\u00e9 Noir" },
      { typed: "日本語のコーラス", stored: "日本語のコーラス" },
      { typed: "جوقة دافئة", stored: "جوقة دافئة" },
      { typed: "Warm 🎸 Pad 🌙", stored: "Warm 🎸 Pad 🌙" },
      { typed: "Q\u0303uiet Tape", stored: "Q\u0303uiet Tape" },
    ];
    for (const { typed, stored } of names) {
      await page.click("#savePreset");
      await page.fill("#nameDialogInput", typed);
      await page.keyboard.press("Enter");
      await page.waitForFunction(() => document.getElementById("nameDialog").hidden);
      await waitForName(stored);
      assert.equal(await page.textContent("#presetName .preset-name-text"), stored, `${stored} shown exactly`);
    }
    const userNames = await page.evaluate(() => window.__fakeJuce.presets.list());
    for (const { stored } of names) assert.ok(userNames.includes(stored), `${stored} is stored as composed text`);
    assert.ok(!userNames.includes("Cafe\u0301 Noir"), "no decomposed twin");

    // The decomposed and composed forms are one name: saving again asks to replace.
    await page.click("#savePreset");
    await page.fill("#nameDialogInput", "Cafe\u0301 Noir");
    await page.keyboard.press("Enter");
    await page.waitForFunction(() => document.getElementById("nameDialogConfirm").textContent === "Replace");
    assert.equal(await dialogMessage(), 'A user preset named "Caf\u00e9 Noir" exists. Replace it?');
    await page.keyboard.press("Escape");

    // Listed, loaded from the list and reached by the arrows, each shown exactly.
    await page.click("#presetName");
    await page.waitForFunction(() => document.querySelectorAll("#presetDropdown .preset-dropdown-item").length === 12);
    const listed = (await dropdownItems()).map((item) => item.name);
    for (const { stored } of names) {
      assert.ok(listed.includes(stored), `${stored} listed`);
      if (!(await dropdownOpen())) await page.click("#presetName");
      await page.click(`#presetDropdown .preset-dropdown-item[data-name="${stored}"]`);
      await waitForName(stored);
    }
    // The arrows go round the store's list, as the plug-in sorts it.
    const storeOrder = await page.evaluate(() => window.__fakeJuce.presets.list());
    const sequence = [];
    for (let step = 0; step < storeOrder.length; step++) {
      const shown = await presetName();
      await page.click("#nextPreset");
      await page.waitForFunction((previous) => document.getElementById("presetName").textContent !== previous, shown);
      sequence.push(await presetName());
    }
    const start = storeOrder.indexOf(names.at(-1).stored);
    assert.deepEqual(sequence, [...storeOrder.slice(start + 1), ...storeOrder.slice(0, start + 1)]);
  });

  test("a save that fails says why and leaves Save working, to try again", TIMEOUT, async () => {
    const cases = [
      { reason: "the disk is full", says: "The preset could not be saved: the disk is full." },
      {
        reason: "no permission to write in /home/u/.local/share/Tovrel/Presets/User",
        says: "The preset could not be saved: no permission to write in /home/u/.local/share/Tovrel/Presets/User.",
      },
    ];
    for (const [i, c] of cases.entries()) {
      const name = `Night Drive ${i + 1}`;
      await page.evaluate((reason) => window.__fakeJuce.presets.failWrites(reason), c.reason);
      await page.click("#savePreset");
      await page.fill("#nameDialogInput", name);
      await page.keyboard.press("Enter");
      await page.waitForFunction((text) => document.getElementById("nameDialogMessage").textContent === text, c.says);
      assert.equal(await page.isEnabled("#nameDialogConfirm"), true, `${c.reason}: Save still works`);
      assert.notEqual(await presetName(), name);

      await page.evaluate(() => window.__fakeJuce.presets.failWrites(null));
      await page.click("#nameDialogConfirm");
      await page.waitForFunction(() => document.getElementById("nameDialog").hidden);
      await waitForName(name);
    }

    // A save the plug-in never answers leaves the dialog to be cancelled, and the next one works.
    await page.evaluate(() => {
      window.realSave = window.__fakeJuce.nativeFunction("savePreset");
      window.__fakeJuce.setNativeFunction("savePreset", () => new Promise(() => {}));
    });
    await page.click("#savePreset");
    await page.fill("#nameDialogInput", "Lost Tape");
    await page.keyboard.press("Enter");
    await flushBridge(page);
    await page.keyboard.press("Escape");
    assert.equal(await page.isHidden("#nameDialog"), true);
    await page.evaluate(() => window.__fakeJuce.setNativeFunction("savePreset", window.realSave));
    await page.click("#savePreset");
    assert.equal(await page.isEnabled("#nameDialogConfirm"), true, "Save is not left waiting for the lost answer");
    await page.fill("#nameDialogInput", "Found Tape");
    await page.keyboard.press("Enter");
    await waitForName("Found Tape");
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

    assert.deepEqual(await dropdownRows(), [FACTORY_HEADING, ...SORTED_FACTORY_PRESETS, "[User]", ...userPresets]);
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

  test("the list reads the presets afresh each time it opens, so another instance's presets appear", TIMEOUT, async () => {
    await page.click("#presetName");
    await page.click("#presetName");
    await addUserPresets(["Saved Elsewhere"]);
    await clearSentEvents(page);

    await page.click("#presetName");
    await page.waitForSelector('#presetDropdown .preset-dropdown-item[data-name="Saved Elsewhere"]');
    assert.deepEqual(nativeCalls(await sentEvents(page)), [{ name: "getPresetList", params: [] }]);
    assert.deepEqual(await dropdownRows(), [FACTORY_HEADING, ...SORTED_FACTORY_PRESETS, "[User]", "Saved Elsewhere"]);
  });

  test("user presets rename and delete from the list, in the page's own dialogs; factory presets stay read-only", TIMEOUT, async () => {
    page.on("dialog", (dialog) => assert.fail(`a browser box opened: ${dialog.message()}`));
    await addUserPresets(["Night Drive", "Glass Choir"]);
    await page.evaluate(() => window.__fakeJuce.restoreSession({ preset: "Night Drive" }));
    await waitForName("Night Drive");
    const actions = () =>
      page.$$eval("#presetDropdown .preset-dropdown-item", (items) =>
        items.map((item) => [item.dataset.name, [...item.querySelectorAll("button")].map((b) => b.getAttribute("aria-label"))]),
      );

    await page.click("#presetName");
    await page.waitForSelector("#presetDropdown .highlighted");
    assert.deepEqual(await actions(), [
      ...SORTED_FACTORY_PRESETS.map((name) => [name, []]),
      ["Glass Choir", ["Rename Glass Choir", "Delete Glass Choir"]],
      ["Night Drive", ["Rename Night Drive", "Delete Night Drive"]],
    ]);

    // Rename the current preset with the pointer: Save's rules, and never over another preset.
    await page.hover('#presetDropdown .preset-dropdown-item[data-name="Night Drive"]');
    await page.click('#presetDropdown .preset-dropdown-item[data-name="Night Drive"] .rename');
    assert.equal(await page.textContent("#nameDialogTitle"), 'Rename "Night Drive"');
    assert.equal(await page.inputValue("#nameDialogInput"), "Night Drive");
    for (const [name, says] of [
      ["glass choir", 'A user preset named "Glass Choir" exists. Choose another name.'],
      ["Cassette lo-fi", '"Cassette Lo-Fi" is a factory preset. Choose another name.'],
      ["Night|Drive", 'A preset name cannot contain "|". None of / \\ : * ? " < > | can be in a name.'],
    ]) {
      await page.fill("#nameDialogInput", name);
      await page.keyboard.press("Enter");
      await page.waitForFunction((text) => document.getElementById("nameDialogMessage").textContent === text, says);
    }
    await clearSentEvents(page);
    await page.fill("#nameDialogInput", "Late Drive");
    await page.keyboard.press("Enter");
    await waitForName("Late Drive");
    assert.deepEqual(nativeCalls(await sentEvents(page))[0], { name: "renamePreset", params: ["Night Drive", "Late Drive"] });
    assert.equal(await notice(), 'Renamed "Night Drive" to "Late Drive".');
    assert.deepEqual(await page.evaluate(() => window.__fakeJuce.presets.list().filter((n) => !n.match(/Wobble|Lo-Fi|Default|Synth|Vocals/))), [
      "Glass Choir",
      "Late Drive",
    ]);

    // Factory presets answer the keys with why not; a user preset's F2 and Delete work.
    await page.focus("#presetName");
    await page.keyboard.press("ArrowDown");
    await page.waitForFunction(() => document.querySelector("#presetDropdown .highlighted")?.dataset.name === "Late Drive");
    await page.keyboard.press("Home");
    await page.keyboard.press("Delete");
    assert.equal(await notice(), '"70s Tape Wobble" is a factory preset: it cannot be deleted.');
    await page.keyboard.press("F2");
    assert.equal(await notice(), '"70s Tape Wobble" is a factory preset: it cannot be renamed.');
    assert.equal(await page.isHidden("#nameDialog"), true);

    await page.keyboard.press("End");
    await page.keyboard.press("Delete");
    await page.waitForSelector("#confirmDialog", { state: "visible" });
    assert.equal(await page.textContent("#confirmDialogMessage"), 'Delete the preset "Late Drive"? It cannot be brought back.');
    assert.equal(await page.evaluate(() => document.activeElement.id), "confirmDialogCancel", "the safe answer has the focus");
    await page.keyboard.press("Enter");
    assert.equal(await page.isHidden("#confirmDialog"), true);
    assert.ok((await page.evaluate(() => window.__fakeJuce.presets.list())).includes("Late Drive"), "kept when the user says no");

    await page.keyboard.press("ArrowDown");
    await page.keyboard.press("End");
    await page.keyboard.press("Delete");
    await page.click("#confirmDialogConfirm");
    await waitForName("Default");
    assert.equal(await notice(), 'Deleted "Late Drive".');
    assert.ok(!(await page.evaluate(() => window.__fakeJuce.presets.list())).includes("Late Drive"));

    // Deleting with the pointer, and a delete the store refuses.
    await page.evaluate(() => window.__fakeJuce.presets.failWrites("no permission to write in /presets/User"));
    await page.click("#presetName");
    await page.hover('#presetDropdown .preset-dropdown-item[data-name="Glass Choir"]');
    await page.click('#presetDropdown .preset-dropdown-item[data-name="Glass Choir"] .delete');
    await page.click("#confirmDialogConfirm");
    await page.waitForFunction(() => !document.getElementById("presetNotice").hidden);
    assert.equal(await notice(), 'The preset "Glass Choir" could not be deleted: no permission to write in /presets/User.');
  });

  test("a note fades by itself; an error stays until the user acts", TIMEOUT, async () => {
    await page.click("#savePreset");
    await page.fill("#nameDialogInput", "Night Drive");
    await page.keyboard.press("Enter");
    await waitForName("Night Drive");
    assert.equal(await notice(), 'Saved "Night Drive".');
    assert.equal(await page.getAttribute("#presetNotice", "role"), "status");
    await page.waitForSelector("#presetNotice", { state: "hidden", timeout: 8000 });

    await page.click("#loadPreset");
    await answerDialog("load", { path: "/tmp/notes.json", content: "[]" });
    assert.equal(await page.getAttribute("#presetNotice", "role"), "alert");
    await page.waitForTimeout(6000);
    assert.equal(await notice(), "The file was not loaded: not a Tovrel preset.", "still there after six seconds");
    await page.click("#presetNoticeClose");
    assert.equal(await notice(), null, "dismissed");
  });

  test("a file loaded from outside the preset folders shows its base name and marks no entry", TIMEOUT, async () => {
    await page.click("#loadPreset");
    await answerDialog("load", { path: "/Volumes/Stick/Warm Tape.json", content: '{"parameters":{"mix":0.3}}' });
    await waitForName("Warm Tape");
    assert.deepEqual(await activeItems(), []);
    assert.deepEqual((await dropdownItems()).map((i) => i.name), SORTED_FACTORY_PRESETS);

  });

  test("a file that does not load says why on the page until the next click, and changes nothing", TIMEOUT, async () => {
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
        nativeFunctionNames: Object.keys(answers),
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

    assert.deepEqual(result.empty, { success: false, name: "", error: "the name is empty" });
    assert.deepEqual(messages("warning"), ["[PresetManager] Empty preset name"]);
    assert.deepEqual(result.saved, { success: true, name: "Night Drive", error: "" });
    assert.equal(result.current, "Night Drive");
    assert.deepEqual(result.changes, ["Night Drive"]);
    assert.ok(result.lastList.includes("Night Drive"), "the list was fetched again");
    assert.deepEqual(nativeCalls(await sentEvents(page))[0], { name: "savePreset", params: ["Night Drive"] });
  });

  test("deleting refuses factory presets, known from the editor's list, and deleting the current user preset falls back to Default", TIMEOUT, async () => {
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

    assert.deepEqual(result.factory, { success: false, error: '"Supersaw Synth" is a factory preset' });
    assert.deepEqual(messages("warning"), ["[PresetManager] Cannot delete factory presets"]);
    assert.deepEqual(result.factoryCalls, [], "a factory preset is never sent for deletion, nor asked about");
    assert.deepEqual(result.user, { success: true, error: "" });
    assert.equal(result.current, "Default");
    assert.deepEqual(result.list, [...SORTED_FACTORY_PRESETS.slice(0, 2), "Default", "Glass Choir", ...SORTED_FACTORY_PRESETS.slice(3)]);
  });

  test("the delete button asks with the page's own question and deletes the current preset only on consent", TIMEOUT, async () => {
    await openModulePage();
    await page.evaluate(() => window.__fakeJuce.presets.addUserPreset("Night Drive"));
    await page.evaluate(async () => {
      const button = document.createElement("button");
      button.id = "deleteButton";
      document.body.append(button);
      window.questions = [];
      window.consent = false;
      window.manager = new window.presetModule.PresetManager({
        getNativeFunction: window.presetModule.getNativeFunction,
        deleteButton: button,
        confirmDelete: async (name) => {
          window.questions.push(name);
          return window.consent;
        },
      });
      await window.manager.initialize();
      await window.manager.loadPreset("Night Drive");
    });

    for (const consent of [false, true]) {
      await page.evaluate((c) => {
        window.consent = c;
      }, consent);
      await page.click("#deleteButton");
      await flushBridge(page);
      const listed = await page.evaluate(() => window.__fakeJuce.presets.list().includes("Night Drive"));
      assert.equal(listed, !consent, `consent ${consent}`);
    }
    assert.deepEqual(await page.evaluate(() => window.questions), ["Night Drive", "Night Drive"]);
  });

  test("a failed native call is logged and resolves to a failed answer that says why", TIMEOUT, async () => {
    await openModulePage();
    const results = await page.evaluate(async () => {
      const manager = new window.presetModule.PresetManager({
        getNativeFunction: () => () => Promise.reject(new Error("bridge down")),
        factoryPresets: [],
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

    const failed = { success: false, name: "", error: "bridge down" };
    assert.deepEqual(results, {
      initialized: true,
      refresh: false,
      loadPreset: failed,
      selectNext: failed,
      selectPrevious: failed,
      savePreset: failed,
      saveWithDialog: failed,
      loadFromFile: failed,
      deletePreset: { success: false, error: "bridge down" },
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
      "[PresetManager] isFactoryPreset failed:",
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

    assert.deepEqual(outcome, { loaded: { success: true, name: "Warm Tape", error: "" }, saveSettled: false, current: "Warm Tape" });
  });
});
