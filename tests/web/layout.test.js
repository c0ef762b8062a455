// The page's layout on a machine whose serif is narrow and on one whose serif
// is wide, in editor windows of the page's proportions and of others a host may
// give, smaller than the smallest editor size among them: the longest factory
// name, a long user name and the Random knob must fit without anything
// wrapping, moving or overlapping, and the page must lie whole and centred in
// the window. The page brings its own serif, so both machines lay it out alike.

import { test, describe } from "node:test";
import assert from "node:assert/strict";
import { mkdir } from "node:fs/promises";
import path from "node:path";
import { useEnvironment, openPluginPage, settle, pixelsAt, colourDistance, FONTS, SCREENSHOT_DIR, TIMEOUT } from "./harness.js";

const LONGEST_FACTORY_NAME = "Hybrid Wobble Unison";
const LONG_USER_NAME = "Late Night Tape Choir for the Bridge";
const PAPER_BASE_COLOUR = [239, 221, 197];

// The first is the page's own size, whose layout the others must scale.
const WINDOWS = [
  { width: 600, height: 480, what: "100 %" },
  { width: 1200, height: 960, what: "200 %" },
  { width: 1000, height: 480, what: "wider than the page" },
  { width: 600, height: 760, what: "taller than the page" },
  { width: 1500, height: 1000, what: "more room than 200 %" },
  { width: 420, height: 700, what: "narrower than the smallest editor" },
  { width: 330, height: 250, what: "smaller than the smallest editor" },
];

// Where the page lies in the window, and boxes in page pixels (its offset and
// scale taken out), a flag per text that runs over more than one line, the
// texts that lie over the drawing's strokes, and the preset name's fit.
function layoutOf(page) {
  return page.evaluate(async () => {
    const app = document.getElementById("app").getBoundingClientRect();
    const scale = app.width / 600;
    const boxOf = (element) => {
      const box = element.getBoundingClientRect();
      return {
        left: (box.left - app.left) / scale,
        top: (box.top - app.top) / scale,
        right: (box.right - app.left) / scale,
        bottom: (box.bottom - app.top) / scale,
      };
    };
    const boxes = (selector) => [...document.querySelectorAll(selector)].map((e) => [e.id || e.className, boxOf(e)]);
    // A text wraps when some of it lies below its first line.
    const wraps = (element) => {
      const range = document.createRange();
      range.selectNodeContents(element);
      const [first, ...rest] = range.getClientRects();
      return rest.some((rect) => rect.top >= first.bottom - 1);
    };
    const texts =
      ".logo, .knob-label, .knob-value, .panel-label, .blend-label, .dropdown-label, .toggle-label, .slider-label, .preset-action-btn, .compare-slot";
    const name = document.querySelector("#presetName .preset-name-text");

    // The drawing's own pixels at the size it is shown; faint fringes of its
    // transparent margin do not count as strokes.
    const drawing = document.querySelector("#botanical-overlay img");
    await drawing.decode();
    const drawingBox = drawing.getBoundingClientRect();
    const canvas = new OffscreenCanvas(Math.round(drawingBox.width), Math.round(drawingBox.height));
    canvas.getContext("2d").drawImage(drawing, 0, 0, canvas.width, canvas.height);
    const drawingPixels = canvas.getContext("2d").getImageData(0, 0, canvas.width, canvas.height).data;
    const strokeAt = (x, y) => {
      const column = Math.floor(x - drawingBox.left), row = Math.floor(y - drawingBox.top);
      if (column < 0 || row < 0 || column >= canvas.width || row >= canvas.height) return false;
      return drawingPixels[4 * (row * canvas.width + column) + 3] > 16;
    };
    const liesOverDrawing = (textNode) => {
      const range = document.createRange();
      range.selectNodeContents(textNode);
      return [...range.getClientRects()].some((rect) => {
        for (let y = Math.floor(rect.top); y < rect.bottom; y++) {
          for (let x = Math.floor(rect.left); x < rect.right; x++) if (strokeAt(x, y)) return true;
        }
        return false;
      });
    };
    const visibleTextNodes = [];
    const walker = document.createTreeWalker(document.getElementById("app"), NodeFilter.SHOW_TEXT);
    for (let node = walker.nextNode(); node !== null; node = walker.nextNode()) {
      if (node.textContent.trim() !== "" && node.parentElement.checkVisibility({ visibilityProperty: true })) visibleTextNodes.push(node);
    }
    return {
      page: { left: app.left, top: app.top, width: app.width, height: app.height },
      header: boxes(".logo, .preset-row button"),
      panels: boxes(".engines-row > *, .container > .panel, .version-label"),
      controls: boxes(".knob, select, .toggle, .slider-container").filter(([, box]) => box.right > box.left),
      wrapped: [...document.querySelectorAll(texts)].filter(wraps).map((e) => e.textContent),
      overDrawing: visibleTextNodes.filter(liesOverDrawing).map((node) => node.textContent.trim()),
      randomKnobVisible: getComputedStyle(document.getElementById("random_amt_container")).visibility === "visible",
      name: {
        cut: name.scrollWidth > name.clientWidth,
        ellipsis: getComputedStyle(name).textOverflow === "ellipsis",
        title: document.getElementById("presetName").title,
      },
    };
  });
}

const overlap = (a, b) => a.left < b.right - 0.5 && b.left < a.right - 0.5 && a.top < b.bottom - 0.5 && b.top < a.bottom - 0.5;

function assertNoOverlaps(named, label) {
  for (let i = 0; i < named.length; i++) {
    for (let j = i + 1; j < named.length; j++) {
      assert.ok(!overlap(named[i][1], named[j][1]), `${label}: ${named[i][0]} overlaps ${named[j][0]}`);
    }
  }
}

function assertInsidePage(named, label) {
  for (const [name, box] of named) {
    assert.ok(box.left >= 0 && box.top >= 0 && box.right <= 600 && box.bottom <= 480, `${label}: ${name} inside the page`);
  }
}

function assertSamePlaces(actual, expected, tolerance, label) {
  assert.deepEqual(actual.map(([name]) => name), expected.map(([name]) => name), label);
  actual.forEach(([name, box], i) => {
    for (const side of ["left", "top", "right", "bottom"]) {
      const moved = Math.abs(box[side] - expected[i][1][side]);
      assert.ok(moved <= tolerance, `${label}: ${name}'s ${side} moved by ${moved}`);
    }
  });
}

// Scaled to fit by the smaller of the two proportions, at most 200 %, and
// centred, so that nothing is cut off; the paper fills the rest of the window.
async function assertFitsWindow(page, layout, { width, height }, label) {
  const scale = Math.min(width / 600, height / 480, 2);
  const expected = { left: (width - 600 * scale) / 2, top: (height - 480 * scale) / 2, width: 600 * scale, height: 480 * scale };
  for (const side of Object.keys(expected)) {
    assert.ok(Math.abs(layout.page[side] - expected[side]) <= 0.5, `${label}: the page's ${side} is ${layout.page[side]}, not ${expected[side]}`);
  }
  const margins = [];
  if (expected.left >= 4) margins.push({ x: 2, y: height / 2 }, { x: width - 2, y: height / 2 });
  if (expected.top >= 4) margins.push({ x: width / 2, y: 2 }, { x: width / 2, y: height - 2 });
  for (const colour of await pixelsAt(page, margins)) {
    assert.ok(colourDistance(colour, PAPER_BASE_COLOUR) < 90, `${label}: paper around the page, not ${colour}`);
  }
}

function assertSound(layout, label) {
  assert.deepEqual(layout.wrapped, [], `${label}: nothing wraps`);
  assert.deepEqual(layout.overDrawing, [], `${label}: no text over the drawing`);
  assertNoOverlaps(layout.header, label);
  assertNoOverlaps(layout.panels, label);
  assertNoOverlaps(layout.controls, label);
  assertInsidePage([...layout.header, ...layout.panels, ...layout.controls], label);
}

// The layout at 100 % on the first machine, which every other must match.
let firstMachine = null;

for (const font of Object.keys(FONTS)) {
  describe(`layout with ${font} as the machine's serif`, () => {
    const env = useEnvironment({ font });

    test("the longest factory name, a long user name and the Random knob move nothing, in every window", TIMEOUT, async () => {
      await mkdir(SCREENSHOT_DIR, { recursive: true });
      const fileName = (what) => path.join(SCREENSHOT_DIR, `${what}-${font.replace(/ /g, "-")}.png`);
      let unzoomed = null;

      for (const editorWindow of WINDOWS) {
        const { width, height, what } = editorWindow;
        const opened = await openPluginPage(env(), { viewport: { width, height } });
        try {
          const { page } = opened;
          const label = `${font}, ${width} × ${height} (${what})`;
          const size = `${width}x${height}`;
          const restore = async (preset, values = {}) => {
            await page.evaluate(([p, v]) => window.__fakeJuce.restoreSession({ preset: p, values: v }), [preset, values]);
            await page.waitForFunction((p) => document.getElementById("presetName").textContent === p, preset);
            await settle(page);
          };

          const standing = await layoutOf(page);
          assertSound(standing, `${label}, default`);
          await assertFitsWindow(page, standing, editorWindow, label);
          await page.screenshot({ path: fileName(`default-${size}`) });
          if (unzoomed === null) {
            unzoomed = standing;
            if (firstMachine === null) firstMachine = standing;
            for (const part of ["header", "panels", "controls"]) {
              assertSamePlaces(standing[part], firstMachine[part], 0.01, `${label}: ${part} as on a machine with another serif`);
            }
          } else {
            assertSamePlaces(standing.controls, unzoomed.controls, 0.6, `${label} scales the 100 % layout`);
          }

          await restore(LONGEST_FACTORY_NAME, { unison_dist: 2 });
          const crowded = await layoutOf(page);
          await page.screenshot({ path: fileName(`random-longest-name-${size}`) });
          assert.equal(crowded.randomKnobVisible, true, label);
          assertSound(crowded, `${label}, Random and "${LONGEST_FACTORY_NAME}"`);
          for (const part of ["header", "panels", "controls"]) assertSamePlaces(crowded[part], standing[part], 0.01, `${label}: ${part}`);
          assert.equal(crowded.name.cut, false, `${label}: the factory name is shown whole`);

          await page.evaluate((name) => window.__fakeJuce.presets.addUserPreset(name), LONG_USER_NAME);
          await restore(LONG_USER_NAME);
          const longName = await layoutOf(page);
          assertSound(longName, `${label}, a long user name`);
          for (const part of ["header", "panels", "controls"]) assertSamePlaces(longName[part], standing[part], 0.01, `${label}: ${part}`);
          assert.deepEqual(
            [longName.name.cut, longName.name.ellipsis, longName.name.title.split("\n")[0]],
            [true, true, LONG_USER_NAME],
            `${label}: the long name is cut short and whole in the tooltip`,
          );
        } finally {
          await opened.close();
        }
      }
    });
  });
}
