// The page's layout under a narrow and a wide serif, at 100 % and 200 %:
// the longest factory name, a long user name and the Random knob must fit
// without anything wrapping, moving or overlapping.

import { test, describe, before, after } from "node:test";
import assert from "node:assert/strict";
import { mkdir } from "node:fs/promises";
import path from "node:path";
import { startEnvironment, openPluginPage, settle, FONTS, SCREENSHOT_DIR, TIMEOUT } from "./harness.js";

const LONGEST_FACTORY_NAME = "Hybrid Wobble Unison";
const LONG_USER_NAME = "Late Night Tape Choir for the Bridge";

// Boxes in page pixels (the zoom taken out), a flag per text that runs over
// more than one line, and the preset name's fit.
function layoutOf(page) {
  return page.evaluate(() => {
    const scale = document.getElementById("app").getBoundingClientRect().width / 600;
    const boxOf = (element) => {
      const box = element.getBoundingClientRect();
      return { left: box.left / scale, top: box.top / scale, right: box.right / scale, bottom: box.bottom / scale };
    };
    const boxes = (selector) => [...document.querySelectorAll(selector)].map((e) => [e.id || e.className, boxOf(e)]);
    // A text wraps when some of it lies below its first line.
    const wraps = (element) => {
      const range = document.createRange();
      range.selectNodeContents(element);
      const [first, ...rest] = range.getClientRects();
      return rest.some((rect) => rect.top >= first.bottom - 1);
    };
    const texts = ".logo, .knob-label, .knob-value, .panel-label, .blend-label, .dropdown-label, .toggle-label, .slider-label, .preset-action-btn";
    const name = document.querySelector("#presetName .preset-name-text");
    return {
      header: boxes(".logo, .preset-bar > button"),
      panels: boxes(".engines-row > *, .container > .panel, .version-label"),
      controls: boxes(".knob, select, .toggle, .slider-container").filter(([, box]) => box.right > box.left),
      wrapped: [...document.querySelectorAll(texts)].filter(wraps).map((e) => e.textContent),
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

function assertSound(layout, label) {
  assert.deepEqual(layout.wrapped, [], `${label}: nothing wraps`);
  assertNoOverlaps(layout.header, label);
  assertNoOverlaps(layout.panels, label);
  assertNoOverlaps(layout.controls, label);
  assertInsidePage([...layout.header, ...layout.panels, ...layout.controls], label);
}

for (const font of Object.keys(FONTS)) {
  describe(`layout in ${font}`, () => {
    let env;

    before(async () => {
      env = await startEnvironment({ font });
    }, TIMEOUT);

    after(async () => {
      await env.close();
    }, TIMEOUT);

    test("the longest factory name, a long user name and the Random knob move nothing, at 100 % and 200 %", TIMEOUT, async () => {
      await mkdir(SCREENSHOT_DIR, { recursive: true });
      const fileName = (what) => path.join(SCREENSHOT_DIR, `${what}-${font.replace(/ /g, "-")}.png`);
      let unzoomed = null;

      for (const zoom of [1, 2]) {
        const opened = await openPluginPage(env, { zoom });
        try {
          const { page } = opened;
          const label = `${font} at ${zoom * 100} %`;
          const restore = async (preset, values = {}) => {
            await page.evaluate(([p, v]) => window.__fakeJuce.restoreSession({ preset: p, values: v }), [preset, values]);
            await page.waitForFunction((p) => document.getElementById("presetName").textContent === p, preset);
            await settle(page);
          };

          const standing = await layoutOf(page);
          assertSound(standing, `${label}, default`);
          if (zoom === 1) await page.screenshot({ path: fileName("default") });
          if (unzoomed === null) unzoomed = standing;
          else assertSamePlaces(standing.controls, unzoomed.controls, 0.6, `${label} scales the 100 % layout`);

          await restore(LONGEST_FACTORY_NAME, { unison_dist: 2 });
          const crowded = await layoutOf(page);
          await page.screenshot({ path: fileName(`random-longest-name-${zoom * 100}`) });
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
