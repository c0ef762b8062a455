// The page and its controls, driven against the fake plug-in bridge.

import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { mkdir } from "node:fs/promises";
import path from "node:path";
import {
  startEnvironment,
  openPage,
  openPluginPageForEachTest,
  settle,
  flushBridge,
  sentEvents,
  clearSentEvents,
  eventsFor,
  assertClose,
  SCREENSHOT_DIR,
  TIMEOUT,
} from "./harness.js";

const INTEROP_WARNING = "JUCE native interop not available - running in standalone browser mode";

let env;
let page;

before(async () => {
  env = await startEnvironment();
}, TIMEOUT);

after(async () => {
  await env.close();
}, TIMEOUT);

openPluginPageForEachTest(() => env, (opened) => {
  page = opened.page;
});

const host = {
  set: (id, plain) => page.evaluate(([i, v]) => window.__fakeJuce.setParameter(i, v), [id, plain]),
  setNormalised: (id, n) => page.evaluate(([i, v]) => window.__fakeJuce.setParameterNormalised(i, v), [id, n]),
  pushRaw: (id, value) => page.evaluate(([i, v]) => window.__fakeJuce.pushRawValue(i, v), [id, value]),
  value: (id) => page.evaluate((i) => window.__fakeJuce.parameterValue(i), id),
};

const text = (selector) => page.textContent(selector);
const hasClass = (selector, name) => page.$eval(selector, (element, c) => element.classList.contains(c), name);

async function centreOf(selector) {
  const box = await page.locator(selector).boundingBox();
  return { x: box.x + box.width / 2, y: box.y + box.height / 2 };
}

async function dragVertically(selector, upwards) {
  const start = await centreOf(selector);
  await page.mouse.move(start.x, start.y);
  await page.mouse.down();
  await page.mouse.move(start.x, start.y - upwards, { steps: 10 });
  await page.mouse.up();
}

function sliderEventsOf(events, id) {
  return eventsFor(events, `__juce__slider${id}`);
}

test("the page fills the 600 × 480 editor and never scrolls, even with the Random knob shown", TIMEOUT, async () => {
  await mkdir(SCREENSHOT_DIR, { recursive: true });
  await page.screenshot({ path: path.join(SCREENSHOT_DIR, "page.png") });

  await host.set("unison_dist", 2);
  await settle(page);

  const layout = await page.evaluate(() => {
    const bottomOf = (selector) => document.querySelector(selector).getBoundingClientRect().bottom;
    const app = document.getElementById("app").getBoundingClientRect();
    return {
      scroll: [document.documentElement.scrollWidth, document.documentElement.scrollHeight],
      app: [app.left, app.top, app.width, app.height],
      randomKnobHeight: document.getElementById("random_amt_container").getBoundingClientRect().height,
      lowestPanelBottom: Math.max(bottomOf(".container > .panel"), bottomOf("#unison_panel")),
      // The illustration overlaps these controls but lies behind them.
      controlsOnTop: ["#unison_spread_knob .knob-visual", "#mix_knob .knob-visual", "#unison_dist"].every((selector) => {
        const control = document.querySelector(selector);
        const box = control.getBoundingClientRect();
        return control.contains(document.elementFromPoint(box.left + box.width / 2, box.top + box.height / 2));
      }),
    };
  });

  assert.deepEqual(layout.scroll, [600, 480]);
  assert.deepEqual(layout.app, [0, 0, 600, 480]);
  assert.ok(layout.randomKnobHeight > 0, "the Random knob is laid out");
  assert.ok(layout.lowestPanelBottom <= 480, `the panels end inside the page (bottom at ${layout.lowestPanelBottom})`);
  assert.equal(layout.controlsOnTop, true, "the illustration takes no clicks");

  await page.mouse.wheel(0, 400);
  assert.deepEqual(await page.evaluate(() => [window.scrollX, window.scrollY]), [0, 0]);
});

test("a vertical drag on a knob sends values bracketed by drag start and end", TIMEOUT, async () => {
  const cases = [
    { id: "blend", startValue: 0.25, upwards: 100, sent: 0.75, shown: "75%" },
    { id: "mix", startValue: 50, upwards: 300, sent: 100, shown: "100%" },
    { id: "mix", startValue: 50, upwards: -40, sent: 30, shown: "30%" },
  ];

  for (const c of cases) {
    await host.set(c.id, c.startValue);
    await settle(page);
    await clearSentEvents(page);

    await dragVertically(`#${c.id}_knob .knob-visual`, c.upwards);
    await flushBridge(page);

    const events = sliderEventsOf(await sentEvents(page), c.id);
    const label = `${c.id} dragged ${c.upwards} px from ${c.startValue}`;
    assert.equal(events[0].eventType, "sliderDragStarted", label);
    assert.equal(events.at(-1).eventType, "sliderDragEnded", label);
    const values = events.slice(1, -1);
    assert.ok(values.length > 1, `${label}: one value per mouse move`);
    assert.ok(values.every((e) => e.eventType === "valueChanged"), label);
    assertClose(values.at(-1).value, c.sent, 1e-6, label);
    assert.equal(await text(`#${c.id}_value`), c.shown, label);
  }
});

test("a press on a knob's label or value text starts no drag", TIMEOUT, async () => {
  for (const selector of ["#mix_knob .knob-label", "#mix_value", "#wobble_depth_knob .knob-label"]) {
    await clearSentEvents(page);
    await dragVertically(selector, 60);
    await flushBridge(page);
    assert.deepEqual(await sentEvents(page), [], `pressing ${selector}`);
  }
  assert.equal(await host.value("mix"), 50);
});

test("each wheel event moves a knob by 0.02 whatever its delta, and a sideways wheel lowers it", TIMEOUT, async () => {
  const cases = [
    { over: "#mix_knob .knob-visual", deltaX: 0, deltaY: -100, sent: 52 },
    { over: "#mix_knob .knob-visual", deltaX: 0, deltaY: -3, sent: 52 },
    { over: "#mix_value", deltaX: 0, deltaY: -250, sent: 52 },
    { over: "#mix_knob .knob-label", deltaX: 0, deltaY: 100, sent: 48 },
    { over: "#mix_knob .knob-visual", deltaX: 120, deltaY: 0, sent: 48 },
    { over: "#mix_knob .knob-visual", deltaX: -120, deltaY: 0, sent: 48 },
  ];

  for (const c of cases) {
    await host.set("mix", 50);
    await settle(page);
    await clearSentEvents(page);

    const { x, y } = await centreOf(c.over);
    await page.mouse.move(x, y);
    await page.mouse.wheel(c.deltaX, c.deltaY);
    await flushBridge(page);

    const label = `wheel ${c.deltaX},${c.deltaY} over ${c.over}`;
    const events = sliderEventsOf(await sentEvents(page), "mix");
    assert.deepEqual(events.map((e) => e.eventType), ["valueChanged"], `${label}: no drag gesture`);
    assertClose(events[0].value, c.sent, 1e-4, label);
  }

  await host.set("blend", 0.99);
  await settle(page);
  const { x, y } = await centreOf("#blend_knob .knob-visual");
  await page.mouse.move(x, y);
  await page.mouse.wheel(0, -100);
  await flushBridge(page);
  assertClose(await host.value("blend"), 1, 1e-6, "the wheel stops at the top of the range");
});

test("value texts follow the parameters, and the synced rate names the nearest division", TIMEOUT, async () => {
  const plainCases = [
    { id: "blend", value: 0.5, shown: "50%" },
    { id: "blend", value: 0.07, shown: "7%" },
    { id: "wobble_depth", value: 25, shown: "25 ct" },
    { id: "unison_detune", value: 15.5, shown: "16 ct" },
    { id: "unison_spread", value: 74.4, shown: "74%" },
    { id: "mix", value: 33.5, shown: "34%" },
    { id: "delay", value: 12.5, shown: "13 ms" },
    { id: "feedback", value: 80, shown: "80%" },
    { id: "random_amt", value: 0, shown: "0%" },
    { id: "wobble_rate", value: 2, shown: "2.0 Hz" },
    { id: "wobble_rate", value: 0.47, shown: "0.5 Hz" },
    { id: "wobble_rate", value: 10, shown: "10.0 Hz" },
  ];
  for (const c of plainCases) {
    await host.set(c.id, c.value);
    await flushBridge(page);
    assert.equal(await text(`#${c.id}_value`), c.shown, `${c.id} at ${c.value}`);
  }

  await host.set("wobble_sync", 1);
  // Rate positions between the parameter's legal steps, as a host may report them.
  const rateAt = (position) => 0.1 + 9.9 * position ** 2;
  const syncCases = [
    { position: 0, shown: "4 bars" },
    { position: 0.05, shown: "4 bars" },
    { position: 0.06, shown: "2 bars" },
    { position: 0.25, shown: "1 bar" },
    { position: 0.5, shown: "1/8" },
    { position: 0.84, shown: "1/16T" },
    { position: 0.9, shown: "1/32" },
    { position: 1, shown: "1/32" },
  ];
  for (const c of syncCases) {
    await host.pushRaw("wobble_rate", rateAt(c.position));
    await flushBridge(page);
    assert.equal(await text("#wobble_rate_value"), c.shown, `synced rate at position ${c.position}`);
  }

  await host.set("wobble_sync", 0);
  await flushBridge(page);
  assert.equal(await text("#wobble_rate_value"), "10.0 Hz", "switching sync off shows hertz again");
});

test("the vine's dash offset follows the knob position once the animation settles", TIMEOUT, async () => {
  const knobs = [
    { id: "blend", arcLength: 127.24, circumference: "169.65" },
    { id: "wobble_depth", arcLength: 103.67, circumference: "138.23" },
    { id: "delay", arcLength: 84.82, circumference: "113.1" },
  ];

  for (const knob of knobs) {
    for (const position of [0, 0.5, 1]) {
      await host.setNormalised(knob.id, position);
      await settle(page);
      const vine = await page.$eval(`#${knob.id}_vine`, (v) => ({
        offset: Number(v.getAttribute("stroke-dashoffset")),
        dashArray: v.getAttribute("stroke-dasharray"),
      }));
      assertClose(vine.offset, knob.arcLength * (1 - position), 0.02, `${knob.id} at ${position}`);
      assert.equal(vine.dashArray, knob.circumference);
    }
  }
});

test("the engine panels fade with the blend", TIMEOUT, async () => {
  const cases = [
    { blend: 0, wobble: 1, unison: 0.35 },
    { blend: 0.5, wobble: 0.675, unison: 0.675 },
    { blend: 1, wobble: 0.35, unison: 1 },
  ];
  for (const c of cases) {
    await host.set("blend", c.blend);
    await flushBridge(page);
    const opacity = await page.evaluate(() =>
      ["wobble_panel", "unison_panel"].map((id) => Number(document.getElementById(id).style.opacity)),
    );
    assertClose(opacity[0], c.wobble, 1e-6, `Wobble panel at blend ${c.blend}`);
    assertClose(opacity[1], c.unison, 1e-6, `Unison panel at blend ${c.blend}`);
  }
});

test("the Random knob is shown only for the random distribution", TIMEOUT, async () => {
  const randomKnobShown = () =>
    page.$eval("#random_amt_container", (e) => e.classList.contains("visible") && e.getBoundingClientRect().height > 0);
  const spreadShown = () => page.$eval("#unison_spread_container", (e) => e.getBoundingClientRect().height > 0);

  assert.equal(await randomKnobShown(), false, "hidden for Linear at start-up");

  await clearSentEvents(page);
  await page.selectOption("#unison_dist", { value: "2" });
  await flushBridge(page);
  assert.deepEqual(eventsFor(await sentEvents(page), "__juce__comboBoxunison_dist"), [{ eventType: "valueChanged", value: 1 }]);
  assert.equal(await host.value("unison_dist"), 2);
  assert.equal(await randomKnobShown(), true, "shown for Random");
  assert.equal(await spreadShown(), true);

  for (const index of [1, 0]) {
    await host.set("unison_dist", index);
    await flushBridge(page);
    assert.equal(await randomKnobShown(), false, `hidden for index ${index}`);
    assert.equal(await page.inputValue("#unison_dist"), String(index), "the menu follows the host");
    assert.equal(await spreadShown(), true);
  }
});

test("menus show the parameter's choice and send the user's pick", TIMEOUT, async () => {
  assert.deepEqual(
    await Promise.all(["wobble_era", "wobble_shape", "unison_voices", "unison_dist"].map((id) => page.inputValue(`#${id}`))),
    ["1", "0", "1", "0"],
  );

  await host.set("wobble_era", 2);
  await host.set("wobble_shape", 1);
  await flushBridge(page);
  assert.equal(await page.inputValue("#wobble_era"), "2");
  assert.equal(await page.inputValue("#wobble_shape"), "1");

  await page.selectOption("#unison_voices", { value: "4" });
  await flushBridge(page);
  assert.equal(await host.value("unison_voices"), 4);
});

test("Mono-Safe dims Width and shows 0% without touching the stored width", TIMEOUT, async () => {
  const widthDisplay = () =>
    page.evaluate(() => ({
      disabled: document.querySelector(".slider-container").classList.contains("disabled"),
      position: document.getElementById("width").value,
      text: document.getElementById("width_value").textContent,
    }));

  assert.deepEqual(await widthDisplay(), { disabled: true, position: "0", text: "0%" }, "Mono-Safe is on by default");

  await host.set("width", 150);
  await flushBridge(page);
  assert.deepEqual(await widthDisplay(), { disabled: true, position: "0", text: "0%" }, "width changes stay hidden");

  await clearSentEvents(page);
  await page.click("#mono_safe");
  await flushBridge(page);
  assert.deepEqual(await widthDisplay(), { disabled: false, position: "150", text: "150%" });

  await page.click("#mono_safe");
  await flushBridge(page);
  assert.deepEqual(await widthDisplay(), { disabled: true, position: "0", text: "0%" });

  const events = await sentEvents(page);
  assert.deepEqual(sliderEventsOf(events, "width"), [], "switching Mono-Safe sends no width");
  assert.equal(await host.value("width"), 150);
});

test("moving the Width slider sets the width parameter", TIMEOUT, async () => {
  await host.set("mono_safe", 0);
  await flushBridge(page);

  await page.$eval("#width", (slider) => {
    slider.value = "50";
    slider.dispatchEvent(new Event("input", { bubbles: true }));
  });
  await flushBridge(page);

  assert.equal(await host.value("width"), 50);
  assert.equal(await text("#width_value"), "50%");
});

test("a switch turns active only when the plug-in confirms the new value", TIMEOUT, async () => {
  assert.equal(await hasClass("#wobble_sync", "active"), false);

  await page.evaluate(() => window.__fakeJuce.holdEchoes());
  await clearSentEvents(page);
  await page.click("#wobble_sync");
  await flushBridge(page);

  assert.deepEqual(eventsFor(await sentEvents(page), "__juce__togglewobble_sync"), [{ eventType: "valueChanged", value: true }]);
  assert.equal(await hasClass("#wobble_sync", "active"), false, "unchanged before the confirmation");

  await page.evaluate(() => window.__fakeJuce.releaseEchoes());
  await flushBridge(page);
  assert.equal(await hasClass("#wobble_sync", "active"), true);

  await clearSentEvents(page);
  await page.click("#mono_safe");
  await flushBridge(page);
  assert.deepEqual(eventsFor(await sentEvents(page), "__juce__togglemono_safe"), [{ eventType: "valueChanged", value: false }]);
  assert.equal(await hasClass("#mono_safe", "active"), false);
});

test("the interop check warns only when there is no native bridge", TIMEOUT, async () => {
  const html = '<!DOCTYPE html><script type="module" src="/js/juce/check_native_interop.js"></script>';

  for (const fakeBackend of [false, true]) {
    const blank = await openPage(env, { fakeBackend, urlPath: "/interop-check.html", html });
    try {
      await blank.page.waitForLoadState("load");
      await flushBridge(blank.page);
      const warnings = blank.consoleMessages.filter((m) => m.type === "warning").map((m) => m.text);
      assert.deepEqual(warnings, fakeBackend ? [] : [INTEROP_WARNING], `with the bridge: ${fakeBackend}`);
    } finally {
      await blank.close();
    }
  }
});
