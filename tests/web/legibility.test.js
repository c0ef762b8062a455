// Legibility: the contrast of every text on the page against what is really
// behind it, in each state that changes a text's colour or its background.
// (That the drawing lies under no text is part of the layout tests.)
//
// Texts are found by what the page draws on top at each point, with every
// element made to take the pointer while they are looked for: a text that
// ignores the pointer (the version label, Width's label while Mono-Safe holds
// the slider) is measured like any other. A visible text that cannot be
// measured at all fails the test rather than drop out of it.
//
// Backgrounds are read from a screenshot of the page with every text made
// transparent, so the paper's grain, the panels' tints and the drawing all
// count. Each text's colour is its computed colour, its alpha times the opacity
// of the element and of all its ancestors, laid over those pixels. Laying a
// faded panel's text over the panel's own rendered tint (lighter than the paper
// under it) slightly understates its contrast, never overstates it.

import { test, describe } from "node:test";
import assert from "node:assert/strict";
import {
  useEnvironment,
  openPluginPageForEachTest,
  flushBridge,
  settle,
  screenshotPixels,
  colourAt,
  hostOf,
  TIMEOUT,
} from "./harness.js";

const MINIMUM_CONTRAST = 4.5;

const env = useEnvironment();

// What floats over the page, with the reach of its shadow: a text under it is
// not being read.
const FLOATING = "#presetDropdown, #presetNotice, .modal";
const SHADOW_REACH = 16;

// Every text on the page that can be read: its characters' boxes (cut to what
// its scrolling or clipping ancestors show, and without what lies over them),
// its colour as [r, g, b, alpha] and the opacity it is drawn with. A menu shows
// its chosen option, a text field its value or placeholder, inside their
// content boxes.
function visibleTexts(page) {
  return page.evaluate(([floatingSelector, shadowReach]) => {
    const parseColour = (text) => {
      const [r, g, b, a = 1] = text.match(/[\d.]+/g).map(Number);
      return [r, g, b, a];
    };
    const opacityOf = (element) => {
      let opacity = 1;
      for (let e = element; e !== null; e = e.parentElement) opacity *= Number(getComputedStyle(e).opacity);
      return opacity;
    };
    // Inside the padding box of each ancestor that clips, since its border is no background.
    const clip = (rect, element) => {
      let { left, top, right, bottom } = rect;
      for (let e = element; e !== null; e = e.parentElement) {
        const style = getComputedStyle(e);
        if (style.overflowX === "visible" && style.overflowY === "visible") continue;
        const box = e.getBoundingClientRect();
        const scale = box.width / e.offsetWidth;
        left = Math.max(left, box.left + e.clientLeft * scale);
        top = Math.max(top, box.top + e.clientTop * scale);
        right = Math.min(right, box.left + (e.clientLeft + e.clientWidth) * scale);
        bottom = Math.min(bottom, box.top + (e.clientTop + e.clientHeight) * scale);
      }
      return right - left >= 1 && bottom - top >= 1 ? { left, top, right, bottom } : null;
    };
    const floating = [...document.querySelectorAll(floatingSelector)]
      .filter((e) => e.checkVisibility())
      .map((e) => ({ element: e, box: e.getBoundingClientRect() }));
    const underFloating = (x, y, element) =>
      floating.some(
        ({ element: e, box }) =>
          !e.contains(element) &&
          x > box.left - shadowReach && x < box.right + shadowReach && y > box.top - shadowReach && y < box.bottom + shadowReach,
      );

    // Whether the text's element (or what holds it) is the first thing at the
    // point that paints anything: elements over it that draw nothing there
    // themselves (a layout box with no background) hide nothing.
    const REPLACED = new Set(["IMG", "svg", "INPUT", "SELECT", "TEXTAREA", "CANVAS", "VIDEO"]);
    const paintsNothing = (e) => {
      const style = getComputedStyle(e);
      return !REPLACED.has(e.tagName) && style.backgroundImage === "none" && parseColour(style.backgroundColor)[3] === 0;
    };
    const drawnOnTop = (element, x, y) => {
      for (const hit of document.elementsFromPoint(x, y)) {
        if (element.contains(hit) || hit.contains(element)) return true;
        if (!paintsNothing(hit)) return false;
      }
      return false;
    };

    // The rect in cells of 4 × 4 pixels or less, keeping those that nothing lies
    // over; `hidden` counts those under something else.
    const uncoveredCells = (rect, element, hidden) => {
      const cells = [];
      const columns = Math.ceil((rect.right - rect.left) / 4), rows = Math.ceil((rect.bottom - rect.top) / 4);
      for (let row = 0; row < rows; row++) {
        for (let column = 0; column < columns; column++) {
          const cell = {
            left: rect.left + ((rect.right - rect.left) * column) / columns,
            right: rect.left + ((rect.right - rect.left) * (column + 1)) / columns,
            top: rect.top + ((rect.bottom - rect.top) * row) / rows,
            bottom: rect.top + ((rect.bottom - rect.top) * (row + 1)) / rows,
          };
          const x = (cell.left + cell.right) / 2, y = (cell.top + cell.bottom) / 2;
          if (underFloating(x, y, element)) continue;
          if (drawnOnTop(element, x, y)) cells.push(cell);
          else hidden.count++;
        }
      }
      return cells;
    };
    const contentBox = (element) => {
      const box = element.getBoundingClientRect();
      const style = getComputedStyle(element);
      const inset = (side) => parseFloat(style[`padding${side}`]) + parseFloat(style[`border${side}Width`]);
      return { left: box.left + inset("Left"), top: box.top + inset("Top"), right: box.right - inset("Right"), bottom: box.bottom - inset("Bottom") };
    };
    // A text whose every cell lies under something it does not float under
    // cannot be measured.
    const describe = (element, text, rects, colour) => {
      const hidden = { count: 0 };
      const cells = rects.map((rect) => clip(rect, element)).flatMap((rect) => (rect === null ? [] : uncoveredCells(rect, element, hidden)));
      return {
        text,
        where: element.id || element.className,
        rects: cells,
        unmeasurable: cells.length === 0 && hidden.count > 0,
        colour: parseColour(colour),
        opacity: opacityOf(element),
      };
    };

    const texts = [];
    const walker = document.createTreeWalker(document.getElementById("app"), NodeFilter.SHOW_TEXT);
    for (let node = walker.nextNode(); node !== null; node = walker.nextNode()) {
      const element = node.parentElement;
      if (node.textContent.trim() === "" || element.closest("select, script, style") !== null) continue;
      if (!element.checkVisibility({ visibilityProperty: true })) continue;
      const range = document.createRange();
      range.selectNodeContents(node);
      texts.push(describe(element, node.textContent.trim(), [...range.getClientRects()], getComputedStyle(element).color));
    }
    for (const element of document.querySelectorAll("#app select, #app input[type=text]")) {
      if (!element.checkVisibility({ visibilityProperty: true })) continue;
      const placeholder = element.tagName === "INPUT" && element.value === "";
      const text = element.tagName === "SELECT" ? element.selectedOptions[0].textContent : placeholder ? element.placeholder : element.value;
      const colour = getComputedStyle(element, placeholder ? "::placeholder" : null).color;
      texts.push(describe(element, text, [contentBox(element)], colour));
    }
    return texts.filter((t) => t.rects.length > 0 || t.unmeasurable);
  }, [FLOATING, SHADOW_REACH]);
}

// Every element takes the pointer while the texts are looked for, so that
// what ignores it is found under the point as it is drawn.
const EVERY_ELEMENT_HIT = "*, *::before, *::after { pointer-events: auto !important; }";

const HIDE_TEXTS = `
  *, *::placeholder, *::selection { color: transparent !important; -webkit-text-fill-color: transparent !important;
    text-shadow: none !important; caret-color: transparent !important; transition: none !important; }`;

const linear = (channel) => {
  const c = channel / 255;
  return c <= 0.04045 ? c / 12.92 : ((c + 0.055) / 1.055) ** 2.4;
};
const luminance = ([r, g, b]) => 0.2126 * linear(r) + 0.7152 * linear(g) + 0.0722 * linear(b);
const contrastRatio = (a, b) => (Math.max(a, b) + 0.05) / (Math.min(a, b) + 0.05);

// Each text's lowest contrast against any pixel of the background behind it.
async function contrastOfTexts(page) {
  // A state is read once its transitions (a button's hover, a notice fading in) have ended.
  await page.evaluate(() => Promise.all(document.getAnimations().map((animation) => animation.finished)));
  const hitAll = await page.addStyleTag({ content: EVERY_ELEMENT_HIT });
  const texts = await visibleTexts(page);
  await hitAll.evaluate((element) => element.remove());
  const style = await page.addStyleTag({ content: HIDE_TEXTS });
  const background = await screenshotPixels(page);
  await style.evaluate((element) => element.remove());

  return texts.map(({ text, where, rects, unmeasurable, colour, opacity }) => {
    if (unmeasurable) return { text, where, contrast: NaN };
    const alpha = colour[3] * opacity;
    let lowest = Infinity;
    for (const rect of rects) {
      for (let y = Math.floor(rect.top); y < Math.ceil(rect.bottom) && y < background.height; y++) {
        for (let x = Math.floor(rect.left); x < Math.ceil(rect.right) && x < background.width; x++) {
          const behind = colourAt(background, x, y);
          const drawn = behind.map((channel, c) => channel + alpha * (colour[c] - channel));
          lowest = Math.min(lowest, contrastRatio(luminance(drawn), luminance(behind)));
        }
      }
    }
    return { text, where, contrast: lowest };
  });
}

describe("legibility", () => {
  let page;

  openPluginPageForEachTest(env, (opened) => {
    page = opened.page;
  });

  const setParameters = async (values) => {
    for (const [id, value] of Object.entries(values)) await hostOf(page).set(id, value);
    await settle(page);
  };

  // States that change a text's colour or what lies behind it, with texts that
  // must be among those measured.
  const STATES = [
    {
      name: "at start-up: both engine panels faded, Mono-Safe on (so Width's label, like the version label, takes no pointer)",
      enter: async () => {},
      measures: ["v1.5.2", "Width:", "0%"],
    },
    {
      name: "Blend at 0: Unison at its faintest, the Random knob shown, Width free",
      enter: () => setParameters({ blend: 0, unison_dist: 2, mono_safe: 0 }),
      measures: ["Random", "Width:"],
    },
    { name: "Blend at 1: Wobble at its faintest, the rate synced", enter: () => setParameters({ blend: 1, wobble_sync: 1 }) },
    {
      name: "settings B in use, with a step to undo and one to redo",
      enter: async () => {
        await page.click("#compareB");
        await page.selectOption("#wobble_era", { value: "0" });
        await page.selectOption("#wobble_era", { value: "2" });
        await page.click("#undoButton");
        await settle(page);
      },
      measures: ["A", "B", "B\u2192A", "Undo", "Redo"],
    },
    {
      name: "the preset list open on a modified user preset",
      enter: async () => {
        await page.evaluate(() => {
          window.__fakeJuce.presets.addUserPreset("Night Drive");
          window.__fakeJuce.restoreSession({ preset: "Night Drive" });
          window.__fakeJuce.setParameter("mix", 20);
        });
        await page.waitForSelector("#presetName .preset-modified-mark", { state: "visible" });
        await page.click("#presetName");
        await page.waitForFunction(() => document.querySelector("#presetDropdown .highlighted.active") !== null);
      },
      measures: ["Night Drive", "User"],
    },
    {
      name: "the name dialog saying why a save failed",
      enter: async () => {
        await page.evaluate(() => window.__fakeJuce.presets.failWrites("the disk is full"));
        await page.click("#savePreset");
        await page.fill("#nameDialogInput", "Night Drive 2");
        await page.keyboard.press("Enter");
        await page.waitForFunction(() => document.getElementById("nameDialogMessage").textContent !== "");
      },
      measures: ["The preset could not be saved: the disk is full.", "Night Drive 2", "Cancel"],
    },
    {
      name: "the question before a delete",
      enter: async () => {
        await page.evaluate(() => window.__fakeJuce.presets.addUserPreset("Glass Choir"));
        await page.click("#presetName");
        await page.hover('#presetDropdown .preset-dropdown-item[data-name="Glass Choir"]');
        await page.click('#presetDropdown .preset-dropdown-item[data-name="Glass Choir"] .delete');
        await page.waitForSelector("#confirmDialog", { state: "visible" });
      },
      measures: ['Delete the preset "Glass Choir"? It cannot be brought back.', "Delete"],
    },
    {
      name: "a failed load's message",
      enter: async () => {
        await page.click("#loadPreset");
        await page.waitForFunction(() => window.__fakeJuce.presets.openDialogKind() === "load");
        await page.evaluate(() => window.__fakeJuce.presets.answerDialog({ path: "/tmp/notes.json", content: "[]" }));
        await flushBridge(page);
        await page.waitForSelector("#presetNotice", { state: "visible" });
      },
      measures: ["The file was not loaded: not a Tovrel preset.", "\u00d7"],
    },
    {
      name: "a note that something went as asked",
      enter: async () => {
        await page.click("#copyCompare");
        await page.waitForSelector("#presetNotice", { state: "visible" });
      },
      measures: ["Copied B to A."],
    },
  ];

  test("every text stands out from what is behind it by 4.5:1 or more, in every state", TIMEOUT, async () => {
    const failures = [];
    for (const state of STATES) {
      await state.enter();
      const texts = await contrastOfTexts(page);
      for (const { text, where, contrast } of texts) {
        if (Number.isNaN(contrast)) failures.push(`${state.name}: "${text}" (${where}) could not be measured`);
        else if (!(contrast >= MINIMUM_CONTRAST)) failures.push(`${state.name}: "${text}" (${where}) at ${contrast.toFixed(2)}:1`);
      }
      for (const text of state.measures ?? []) {
        if (!texts.some((measured) => measured.text === text)) failures.push(`${state.name}: "${text}" was not measured`);
      }
      await page.keyboard.press("Escape");
      await flushBridge(page);
    }
    assert.deepEqual(failures, [], failures.join("\n"));
  });
});
