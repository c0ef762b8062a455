// The page and its controls, driven against the fake plug-in bridge.

import { test, describe } from "node:test";
import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import {
  useEnvironment,
  openPage,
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
  pixelsAt,
  colourDistance,
  hostOf,
  floatValueTexts,
  TIMEOUT,
} from "./harness.js";
import { WEB_FONTS_RULE, WEB_ROOT } from "./server.js";

const INTEROP_WARNING = "JUCE native interop not available - running in standalone browser mode";
const VINE_COLOUR = [90, 122, 106];
const PAPER_BASE_COLOUR = [239, 221, 197];
const ALWAYS_SERVED = [
  "/",
  "/index.html",
  "/js/juce/index.js",
  "/js/juce/check_native_interop.js",
  "/modules/preset-manager.js",
  "/styles/page.css",
  "/fonts/serif-regular.woff2",
  "/fonts/serif-bold.woff2",
  "/assets/paper1.jpg",
  "/assets/slug.png",
];

const env = useEnvironment();

function sliderEventsOf(events, id) {
  return eventsFor(events, `__juce__slider${id}`);
}

// What the page's controls show: value texts, vine lengths, switches, menus
// and the Width slider.
function drawnControls(page) {
  return page.evaluate(() => {
    const vineLength = (vine) =>
      vine.getAttribute("visibility") === "hidden" ? 0 : Number((vine.getAttribute("stroke-dasharray") ?? "").split(/[ ,]+/)[0]);
    const width = document.getElementById("width");
    return {
      texts: [...document.querySelectorAll(".knob-value, .slider-value")].map((e) => e.textContent),
      vines: [...document.querySelectorAll(".knob-vine")].map(vineLength),
      switches: [...document.querySelectorAll(".toggle")].map((t) => t.classList.contains("active")),
      menus: [...document.querySelectorAll("select")].map((s) => s.value),
      width: { disabled: width.disabled, position: width.value },
    };
  });
}

// The drawn length of a knob's vine and the part of its circle that 270° makes.
function vineOf(page, id) {
  return page.$eval(`#${id}_vine`, (vine) => {
    const circumference = 2 * Math.PI * vine.r.baseVal.value;
    const [length] = (vine.getAttribute("stroke-dasharray") ?? "").split(/[ ,]+/).map(Number);
    return { length: vine.getAttribute("visibility") === "hidden" ? 0 : length, arc: 0.75 * circumference };
  });
}

describe("controls", () => {
  let page;
  let host;

  openPluginPageForEachTest(env, (opened) => {
    page = opened.page;
    host = hostOf(page);
  });

  const text = (selector) => page.textContent(selector);
  const hasClass = (selector, name) => page.$eval(selector, (element, c) => element.classList.contains(c), name);

  async function centreOf(selector) {
    const box = await page.locator(selector).boundingBox();
    return { x: box.x + box.width / 2, y: box.y + box.height / 2 };
  }

  async function wheelOver(selector, deltaX, deltaY, { shift = false } = {}) {
    const { x, y } = await centreOf(selector);
    await page.mouse.move(x, y);
    if (shift) await page.keyboard.down("Shift");
    await page.mouse.wheel(deltaX, deltaY);
    if (shift) await page.keyboard.up("Shift");
  }

  // Waits for a wheel or key burst to end its gesture.
  const burstEnded = (id) =>
    page.waitForFunction(
      (eventId) => window.__fakeJuce.sentEvents().some((e) => e.eventId === eventId && e.payload.eventType === "sliderDragEnded"),
      `__juce__slider${id}`,
    );

  test("the browser's own menu never opens, wherever the right button is pressed", TIMEOUT, async () => {
    await page.evaluate(() => {
      window.contextMenusLetThrough = 0;
      window.addEventListener("contextmenu", (event) => {
        if (!event.defaultPrevented) window.contextMenusLetThrough++;
      });
    });
    for (const selector of ["#mix_knob .knob-visual", "#presetName", ".logo", ".version-label", "#wobble_era", "#app"]) {
      const { x, y } = await centreOf(selector);
      await page.mouse.click(x, y, { button: "right" });
    }
    assert.equal(await page.evaluate(() => window.contextMenusLetThrough), 0);
  });

  test("a vertical drag on a knob sends values inside one gesture, a tenth as fast with Shift", TIMEOUT, async () => {
    const cases = [
      { id: "blend", startValue: 0.25, upwards: 100, sent: 0.75, shown: "75%" },
      { id: "mix", startValue: 50, upwards: 300, sent: 100, shown: "100%" },
      { id: "mix", startValue: 50, upwards: -40, sent: 30, shown: "30%" },
      { id: "mix", startValue: 50, upwards: 100, shift: true, sent: 55, shown: "55%" },
    ];

    for (const c of cases) {
      await host.set(c.id, c.startValue);
      await settle(page);
      await clearSentEvents(page);

      const start = await centreOf(`#${c.id}_knob .knob-visual`);
      await page.mouse.move(start.x, start.y);
      await page.mouse.down();
      if (c.shift) await page.keyboard.down("Shift");
      await page.mouse.move(start.x, start.y - c.upwards, { steps: 10 });
      const cursor = await page.evaluate(() => getComputedStyle(document.body).cursor);
      await page.mouse.up();
      if (c.shift) await page.keyboard.up("Shift");
      await flushBridge(page);

      const label = `${c.id} dragged ${c.upwards} px from ${c.startValue}${c.shift ? " with Shift" : ""}`;
      const events = sliderEventsOf(await sentEvents(page), c.id);
      assert.equal(events[0].eventType, "sliderDragStarted", label);
      assert.equal(events.at(-1).eventType, "sliderDragEnded", label);
      const values = events.slice(1, -1);
      assert.ok(values.length > 1, `${label}: one value per mouse move`);
      assert.ok(values.every((e) => e.eventType === "valueChanged"), label);
      assertClose(values.at(-1).value, c.sent, 1e-4, label);
      assert.equal(await text(`#${c.id}_value`), c.shown, label);
      assert.equal(cursor, "ns-resize", `${label}: the resize cursor while dragging`);

      // The arc follows the pointer: no glide left to run once the values are back.
      const vine = await vineOf(page, c.id);
      const position = (await page.evaluate((i) => window.__fakeJuce.parameterValue(i), c.id)) / (c.id === "blend" ? 1 : 100);
      assertClose(vine.length, vine.arc * position, 0.02, `${label}: the vine is drawn where the knob is`);
    }
  });

  test("a press on a knob's label or value text starts no drag", TIMEOUT, async () => {
    for (const selector of ["#mix_knob .knob-label", "#mix_value", "#wobble_depth_knob .knob-label"]) {
      await clearSentEvents(page);
      const start = await centreOf(selector);
      await page.mouse.move(start.x, start.y);
      await page.mouse.down();
      await page.mouse.move(start.x, start.y - 60, { steps: 5 });
      await page.mouse.up();
      await flushBridge(page);
      assert.deepEqual(await sentEvents(page), [], `pressing ${selector}`);
    }
    assert.equal(await host.value("mix"), 50);
  });

  test("a double-click on a knob resets it to the parameter's default as one gesture", TIMEOUT, async () => {
    for (const [id, away, defaultValue] of [["mix", 80, 50], ["wobble_rate", 7.5, 2], ["focus_high", 4000, 20000]]) {
      await host.set(id, away);
      await settle(page);
      await clearSentEvents(page);

      await page.dblclick(`#${id}_knob .knob-visual`);
      await flushBridge(page);

      const events = sliderEventsOf(await sentEvents(page), id);
      assert.deepEqual(events.map((e) => e.eventType), ["sliderDragStarted", "valueChanged", "sliderDragEnded"], id);
      assertClose(await host.value(id), defaultValue, 1e-3, id);
    }
  });

  test("the wheel moves a knob by its delta's size, a tenth as fast with Shift, and ignores sideways turns", TIMEOUT, async () => {
    const cases = [
      { over: "#mix_knob .knob-visual", deltaY: -100, sent: 52 },
      { over: "#mix_value", deltaY: -250, sent: 55 },
      { over: "#mix_knob .knob-label", deltaY: 100, sent: 48 },
      { over: "#mix_knob .knob-visual", deltaY: -10, sent: 50.2 },
      { over: "#mix_knob .knob-visual", deltaY: -100, shift: true, sent: 50.2 },
      // Shift can turn the wheel sideways on the way; it is still the fine wheel.
      { over: "#mix_knob .knob-visual", deltaX: -100, shift: true, sent: 50.2 },
      { over: "#mix_knob .knob-visual", deltaX: 120, sent: null },
      { over: "#mix_knob .knob-visual", deltaX: -120, sent: null },
    ];

    for (const c of cases) {
      await host.set("mix", 50);
      await settle(page);
      await clearSentEvents(page);

      await wheelOver(c.over, c.deltaX ?? 0, c.deltaY ?? 0, { shift: c.shift });
      await flushBridge(page);

      const label = `wheel ${c.deltaX ?? 0},${c.deltaY ?? 0}${c.shift ? " with Shift" : ""} over ${c.over}`;
      const values = sliderEventsOf(await sentEvents(page), "mix").filter((e) => e.eventType === "valueChanged");
      if (c.sent === null) assert.deepEqual(values, [], label);
      else assertClose(values.at(-1).value, c.sent, 1e-4, label);
      assert.equal(await page.evaluate(() => window.scrollY), 0, `${label}: the page does not scroll`);
    }
  });

  test("a burst of wheel notches is one gesture that ends after a short pause", TIMEOUT, async () => {
    const { x, y } = await centreOf("#mix_knob .knob-visual");
    await page.mouse.move(x, y);
    await clearSentEvents(page);
    for (let notch = 0; notch < 3; notch++) await page.mouse.wheel(0, -100);
    await burstEnded("mix");

    const events = sliderEventsOf(await sentEvents(page), "mix");
    assert.deepEqual(
      events.map((e) => e.eventType),
      ["sliderDragStarted", "valueChanged", "valueChanged", "valueChanged", "sliderDragEnded"],
    );
    assertClose(events[3].value, 56, 1e-4);
  });

  test("a wheel notch or arrow key that would snap back to the same value moves to the next legal value", TIMEOUT, async () => {
    const cases = [
      { id: "wobble_rate", from: 0.1, input: "wheel", direction: "up", expected: 0.11 },
      { id: "wobble_rate", from: 0.1, input: "key", direction: "up", expected: 0.11 },
      { id: "focus_low", from: 20, input: "wheel", direction: "up", expected: 21 },
      { id: "focus_low", from: 21, input: "key", direction: "down", expected: 20 },
    ];

    for (const c of cases) {
      await host.set(c.id, c.from);
      await settle(page);
      const label = `${c.input} ${c.direction} on ${c.id} from ${c.from}`;
      if (c.input === "wheel") {
        await wheelOver(`#${c.id}_knob .knob-visual`, 0, c.direction === "up" ? -100 : 100);
      } else {
        await page.focus(`#${c.id}_knob`);
        await page.keyboard.press(c.direction === "up" ? "ArrowUp" : "ArrowDown");
      }
      await burstEnded(c.id);
      assertClose(await host.value(c.id), c.expected, 1e-4, label);
      await clearSentEvents(page);
    }
  });

  test("keys reach knobs and switches that have keyboard focus", TIMEOUT, async () => {
    const roles = await page.evaluate(() => ({
      knobs: [...document.querySelectorAll(".knob")].map((k) => [k.getAttribute("role"), k.tabIndex]),
      switches: [...document.querySelectorAll(".toggle")].map((t) => [t.getAttribute("role"), t.getAttribute("aria-checked")]),
      presetName: document.getElementById("presetName").tagName,
    }));
    assert.ok(roles.knobs.length === 11 && roles.knobs.every(([role, tab]) => role === "slider" && tab === 0));
    assert.deepEqual(roles.switches, [["switch", "false"], ["switch", "true"]]);
    assert.equal(roles.presetName, "BUTTON");

    const cases = [
      { key: "PageUp", expected: 60 },
      { key: "Shift+ArrowDown", expected: 59.8 },
      { key: "End", expected: 100 },
      { key: "Home", expected: 0 },
    ];
    await page.focus("#mix_knob");
    for (const c of cases) {
      await page.keyboard.press(c.key);
      await flushBridge(page);
      assertClose(await host.value("mix"), c.expected, 1e-4, c.key);
    }
    assert.equal(await page.getAttribute("#mix_knob", "aria-valuetext"), "0%");

    await page.focus("#wobble_sync");
    await page.keyboard.press("Space");
    await flushBridge(page);
    assert.equal(await host.value("wobble_sync"), 1);
    assert.equal(await page.getAttribute("#wobble_sync", "aria-checked"), "true");
  });

  test("value texts follow the parameters, as the hosts show them", TIMEOUT, async () => {
    await host.set("mono_safe", 0);
    for (const c of floatValueTexts().filter((c) => c.legal)) {
      await host.set(c.id, c.plain);
      await flushBridge(page);
      assert.equal(await text(`#${c.id}_value`), c.text, `${c.id} at ${c.plain}`);
    }
  });

  test("the synced rate names the division the engine plays at the host's tempo, and says when the tempo is assumed", TIMEOUT, async () => {
    await host.set("wobble_sync", 1);
    const tooltip = () => page.getAttribute("#wobble_rate_value", "title");
    const cases = [
      { rate: 6, bpm: 120, shown: "1/8T", tooltip: "1/8T at 120 bpm" },
      { rate: 6, bpm: 150, shown: "1/8", tooltip: "1/8 at 150 bpm" },
      { rate: 0.5, bpm: 120, shown: "1 bar", tooltip: "1 bar at 120 bpm" },
      { rate: 10, bpm: null, shown: "1/16", tooltip: "1/16 at 120 bpm (assumed: the host gives no tempo)" },
    ];
    for (const c of cases) {
      await host.setTempo(c.bpm);
      await host.set("wobble_rate", c.rate);
      await flushBridge(page);
      const label = `${c.rate} Hz at ${c.bpm ?? "no"} bpm`;
      assert.equal(await text("#wobble_rate_value"), c.shown, label);
      assert.equal(await tooltip(), c.tooltip, label);
    }

    // An editor that does not say whether the host gives a tempo has one.
    await page.evaluate(() => window.__JUCE__.backend.emitByBackend("syncedRate", JSON.stringify({ name: "1/4", bpm: 98 })));
    assert.equal(await tooltip(), "1/4 at 98 bpm");

    await host.set("wobble_sync", 0);
    await flushBridge(page);
    assert.equal(await text("#wobble_rate_value"), "10.0 Hz", "switching sync off shows hertz again");
  });

  test("a knob's arc is empty at the minimum and sweeps 270° to the maximum, the gap at the bottom", TIMEOUT, async () => {
    // Points on the ring of the small Pre-Dly knob, by clock angle: 0° at the top, clockwise.
    const ring = await page.$eval("#delay_knob .knob-visual", (visual) => {
      const box = visual.getBoundingClientRect();
      return { x: box.left + box.width / 2, y: box.top + box.height / 2, radius: (18 / 44) * box.width };
    });
    const at = (degrees) => {
      const radians = (degrees * Math.PI) / 180;
      return { x: ring.x + ring.radius * Math.sin(radians), y: ring.y - ring.radius * Math.cos(radians) };
    };
    const angles = { start: 232, left: 270, top: 0, right: 90, end: 128, bottom: 180 };
    const isVine = (colour) => colourDistance(colour, VINE_COLOUR) < 60;

    const cases = [
      { position: 0, vine: [] },
      { position: 0.4, vine: ["start", "left"] },
      { position: 1, vine: ["start", "left", "top", "right", "end"] },
    ];
    for (const c of cases) {
      await host.setNormalised("delay", c.position);
      await settle(page);
      const names = Object.keys(angles);
      const colours = await pixelsAt(page, [...names.map((name) => at(angles[name])), { x: ring.x, y: ring.y }]);
      const vineAt = names.filter((name, i) => isVine(colours[i]));
      assert.deepEqual(vineAt, c.vine, `vine at position ${c.position}`);

      const inside = colours.at(-1);
      const bottom = colours[names.indexOf("bottom")];
      assert.ok(colourDistance(bottom, inside) < 12, `no track at the bottom (${bottom} against ${inside})`);
      if (c.position === 0) {
        const left = colours[names.indexOf("left")];
        assert.ok(colourDistance(left, inside) > 12, "the track is drawn where the vine is not");
      }
    }
  });

  test("the engine panels' knobs and switches fade with the blend", TIMEOUT, async () => {
    const cases = [
      { blend: 0, wobble: 1, unison: 0.35 },
      { blend: 0.5, wobble: 0.675, unison: 0.675 },
      { blend: 1, wobble: 0.35, unison: 1 },
    ];
    for (const c of cases) {
      await host.set("blend", c.blend);
      await settle(page);
      const opacity = await page.evaluate(async () => {
        await Promise.all(document.getAnimations().map((animation) => animation.finished));
        const opacityOf = (selector) => [...document.querySelectorAll(selector)].map((e) => Number(getComputedStyle(e).opacity));
        return {
          wobble: opacityOf("#wobble_panel .knob-visual, #wobble_panel .toggle"),
          unison: opacityOf("#unison_panel .knob-visual"),
        };
      });
      for (const [panel, expected] of [["wobble", c.wobble], ["unison", c.unison]]) {
        for (const value of opacity[panel]) assertClose(value, expected, 1e-6, `${panel} panel at blend ${c.blend}`);
      }
    }
  });

  test("the Random knob is shown only for the random distribution", TIMEOUT, async () => {
    // Shown or hidden as a whole: not one part of it is drawn while it is hidden.
    const randomKnobShown = () =>
      page.$eval("#random_amt_container", (container) => {
        const drawn = [container, ...container.querySelectorAll("*")].map((e) => getComputedStyle(e).visibility === "visible");
        return drawn.every(Boolean) ? true : drawn.some(Boolean) ? "partly" : false;
      });

    assert.equal(await randomKnobShown(), false, "hidden for Linear at start-up");
    await page.evaluate(() => window.__fakeJuce.setParameter("random_amt", 100));
    await settle(page);
    assert.equal(await randomKnobShown(), false, "hidden whatever its value");

    await clearSentEvents(page);
    await page.selectOption("#unison_dist", { value: "2" });
    await flushBridge(page);
    assert.deepEqual(eventsFor(await sentEvents(page), "__juce__comboBoxunison_dist"), [{ eventType: "valueChanged", value: 1 }]);
    assert.equal(await host.value("unison_dist"), 2);
    assert.equal(await randomKnobShown(), true, "shown for Random");

    for (const index of [1, 0]) {
      await host.set("unison_dist", index);
      await flushBridge(page);
      assert.equal(await randomKnobShown(), false, `hidden for index ${index}`);
      assert.equal(await page.inputValue("#unison_dist"), String(index), "the menu follows the host");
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

  test("dragging the Width slider sends its values inside one gesture", TIMEOUT, async () => {
    await host.set("mono_safe", 0);
    await flushBridge(page);
    await clearSentEvents(page);

    const track = await page.locator("#width").boundingBox();
    const y = track.y + track.height / 2;
    await page.mouse.move(track.x + track.width / 2, y);
    await page.mouse.down();
    await page.mouse.move(track.x + track.width * 0.25, y, { steps: 5 });
    await page.mouse.up();
    await flushBridge(page);

    const events = sliderEventsOf(await sentEvents(page), "width");
    assert.equal(events[0].eventType, "sliderDragStarted");
    assert.equal(events.at(-1).eventType, "sliderDragEnded");
    assert.ok(events.slice(1, -1).length > 1 && events.slice(1, -1).every((e) => e.eventType === "valueChanged"));
    const width = await host.value("width");
    assert.ok(width > 30 && width < 70, `the width follows the thumb (${width})`);
    assert.equal(await text("#width_value"), `${Math.round(width)}%`);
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
});

describe("opening the editor", () => {
  let opened;

  closePageAfterEachTest(() => opened);

  test("the page is paper from its first frame, before the paper texture has arrived", TIMEOUT, async () => {
    const context = await env().browser.newContext({ viewport: { width: 600, height: 480 } });
    let sendTexture;
    const textureSent = new Promise((resolve) => {
      sendTexture = resolve;
    });
    await context.route("**/assets/paper1.jpg", async (route) => {
      await textureSent;
      await route.continue();
    });
    const page = await context.newPage();
    opened = { page, pageErrors: [], close: () => context.close() };
    await page.goto(`${env().server.url}/`, { waitUntil: "domcontentloaded" });

    // Playwright's own screenshot would wait for the page to finish loading.
    const cdp = await context.newCDPSession(page);
    const { data } = await cdp.send("Page.captureScreenshot", { format: "png" });
    const [corner, bottom] = await pixelsAt(page, [{ x: 3, y: 3 }, { x: 300, y: 470 }], data);
    sendTexture();
    for (const colour of [corner, bottom]) {
      assert.ok(colourDistance(colour, PAPER_BASE_COLOUR) < 10, `paper, not ${colour}`);
    }
  });

  test("controls show their defaults as placeholders until their first value, then show it at once, and the page says it is ready", TIMEOUT, async () => {
    const settled = await openPluginPage(env());
    const defaults = await drawnControls(settled.page);
    await settled.close();

    opened = await openPage(env(), { fakeOptions: { holdMessages: true, initialValues: { mix: 80, mono_safe: 0, wobble_rate: 5 } } });
    const { page } = opened;
    await page.waitForFunction(() => window.__fakeJuce.sentEvents().length >= 18);
    await flushBridge(page);

    const { vines, ...shown } = await drawnControls(page);
    const { vines: defaultVines, ...shownForDefaults } = defaults;
    assert.deepEqual(shown, shownForDefaults, "the defaults stand as placeholders");
    vines.forEach((length, i) => assertClose(length, defaultVines[i], 0.02, `vine ${i} at its default`));
    const pageReadySent = () => page.evaluate(() => window.__fakeJuce.sentEvents().filter((e) => e.eventId === "pageReady").length);
    assert.equal(await pageReadySent(), 0);

    await page.evaluate(() => window.__fakeJuce.releaseEchoes());
    await flushBridge(page);

    const mixVine = await vineOf(page, "mix");
    assertClose(mixVine.length, mixVine.arc * 0.8, 0.02, "the first value is drawn without a glide");
    assert.equal(await page.textContent("#mix_value"), "80%");
    assert.equal(await page.textContent("#wobble_rate_value"), "5.0 Hz");
    assert.equal(await page.$eval("#mono_safe", (t) => t.classList.contains("active")), false);
    assert.equal(await pageReadySent(), 1);
  });

  test("the page says it is ready even when a control's first value never comes", TIMEOUT, async () => {
    opened = await openPage(env(), { fakeOptions: { unansweredParameters: ["focus_high"] } });
    const { page } = opened;
    await page.waitForFunction(() => window.__fakeJuce.sentEvents().some((e) => e.eventId === "pageReady"), null, { timeout: 10_000 });
    assert.equal(await page.textContent("#focus_high_value"), "20 kHz", "the placeholder stays");
    assert.equal(await page.textContent("#mix_value"), "50%");
  });

  test("the page loads only files the editor serves, and the editor still serves those it always has", TIMEOUT, async () => {
    opened = await openPage(env());
    const { page } = opened;
    await page.waitForLoadState("load");
    const notServed = await page.evaluate(async (alwaysServed) => {
      // Requests of the browser's own (its favicon) start from no part of the page.
      const loaded = performance
        .getEntriesByType("resource")
        .filter((entry) => entry.initiatorType !== "other")
        .map((entry) => new URL(entry.name).pathname);
      const statuses = await Promise.all([...loaded, ...alwaysServed].map(async (path) => [path, (await fetch(path)).status]));
      return statuses.filter(([, status]) => status !== 200).map(([path]) => path);
    }, ALWAYS_SERVED);
    assert.deepEqual(notServed, [], "each is listed in cmake/WebFiles.cmake, but for JUCE's own library");
  });

  test("the page's texts are in its own serif, served with it, cut to the ranges the build cuts it to", TIMEOUT, async () => {
    opened = await openPluginPage(env());
    const { page } = opened;
    const fonts = await page.evaluate(async () => {
      const faces = [...document.fonts].filter((face) => face.family === '"Tovrel Serif"' || face.family === "Tovrel Serif");
      const served = await Promise.all(
        ["/fonts/serif-regular.woff2", "/fonts/serif-bold.woff2"].map(async (path) => {
          const response = await fetch(path);
          const magic = new TextDecoder().decode((await response.arrayBuffer()).slice(0, 4));
          return [path, response.headers.get("Content-Type"), magic];
        }),
      );
      return {
        faces: faces.map((face) => [face.weight, face.status, face.unicodeRange]),
        families: [".logo", ".knob-label", "#presetName", ".dropdown"].map((selector) => getComputedStyle(document.querySelector(selector)).fontFamily.split(",")[0]),
        served,
      };
    });
    // Ranges as code point pairs, however they are written.
    const codePoints = (ranges) =>
      ranges.split(/,\s*/).map((range) => {
        const [, first, last] = range.match(/^U\+([0-9A-F]+)(?:-([0-9A-F]+))?$/i);
        return [parseInt(first, 16), parseInt(last ?? first, 16)];
      });
    const ranges = codePoints(readFileSync(WEB_FONTS_RULE, "utf8").match(/--unicodes=([^"]+)/)[1]);
    assert.deepEqual(
      fonts.faces.map(([weight, status, range]) => [weight, status, codePoints(range)]),
      [["400", "loaded", ranges], ["700", "loaded", ranges]],
      "both faces loaded before the page said it was ready, with the build's ranges",
    );
    assert.deepEqual(new Set(fonts.families), new Set(['"Tovrel Serif"']));
    assert.deepEqual(fonts.served.map(([, type, magic]) => [type, magic]), [["font/woff2", "wOF2"], ["font/woff2", "wOF2"]]);
    assert.ok(!readFileSync(`${WEB_ROOT}/styles/fonts.css`, "utf8").includes("local("), "never a font of the machine's under the page's name");
  });

  test("the page takes its design size, scale limits and native functions from the editor's settings", TIMEOUT, async () => {
    const nativeFunctions = ["getPresetList", "getCurrentPreset", "loadPreset", "selectNextPreset", "selectPreviousPreset", "savePreset", "setEditorScale", "getCompareState"];
    opened = await openPluginPage(env(), {
      viewport: { width: 1500, height: 1000 },
      fakeOptions: { editor: { designWidth: 640, designHeight: 480, minimumScale: 0.5, maximumScale: 1.5, nativeFunctions } },
    });
    const { page } = opened;
    const app = await page.$eval("#app", (element) => {
      const box = element.getBoundingClientRect();
      return [box.left, box.top, box.width, box.height];
    });
    assert.deepEqual(app, [(1500 - 640 * 1.5) / 2, (1000 - 480 * 1.5) / 2, 640 * 1.5, 480 * 1.5], "at most 150 %, centred");

    const grip = await page.locator("#resizeGrip").boundingBox();
    await page.mouse.move(grip.x + 5, grip.y + 5);
    await page.mouse.down();
    await page.mouse.move(grip.x - 900, grip.y - 700, { steps: 4 });
    await page.mouse.up();
    await flushBridge(page);
    assert.equal((await page.evaluate(() => window.__fakeJuce.scaleRequests())).at(-1), 0.5, "the grip stops at 50 %");

    // Only the functions the editor names are called: one it lacks fails at once and says so.
    await page.evaluate(() => window.__fakeJuce.presets.addUserPreset("Night Drive"));
    await clearSentEvents(page);
    await page.click("#presetName");
    await page.hover('#presetDropdown .preset-dropdown-item[data-name="Night Drive"]');
    await page.click('#presetDropdown .preset-dropdown-item[data-name="Night Drive"] .delete');
    await page.click("#confirmDialogConfirm");
    await page.waitForSelector("#presetNotice", { state: "visible" });
    assert.equal(await page.textContent("#presetNoticeText"), 'The preset "Night Drive" could not be deleted: the editor offers no deletePreset.');
    const called = eventsFor(await sentEvents(page), "__juce__invoke").map((call) => call.name);
    assert.deepEqual(called.filter((name) => !nativeFunctions.includes(name)), [], "no call of a function the editor did not name");
  });

  test("the interop check warns only when there is no native bridge", TIMEOUT, async () => {
    const html = '<!DOCTYPE html><script type="module" src="/js/juce/check_native_interop.js"></script>';

    const warningsWith = async (fakeBackend) => {
      opened = await openPage(env(), { fakeBackend, urlPath: "/interop-check.html", html });
      await opened.page.waitForLoadState("load");
      await flushBridge(opened.page);
      return opened.consoleMessages.filter((m) => m.type === "warning").map((m) => m.text);
    };

    assert.deepEqual(await warningsWith(false), [INTEROP_WARNING], "without the bridge");
    await opened.close();
    assert.deepEqual(await warningsWith(true), [], "with the bridge");
  });
});

describe("keyboard focus", () => {
  let page;

  openPluginPageForEachTest(env, (opened) => {
    page = opened.page;
  });

  const nativeCallNames = async () => nativeCalls(await sentEvents(page)).map((call) => call.name);

  // The ring a control shows, once its transitions have ended.
  const focusRing = () =>
    page.evaluate(async () => {
      const element = document.activeElement;
      await Promise.all(element.getAnimations().map((animation) => animation.finished));
      const style = getComputedStyle(element);
      return { id: element.id, outline: `${style.outlineStyle} ${style.outlineWidth} ${style.outlineColor}` };
    });

  test("a control clicked or dragged with the pointer takes the keyboard focus, with the ring Tab gives it", TIMEOUT, async () => {
    const host = hostOf(page);
    await host.set("mono_safe", 0);
    await flushBridge(page);

    // Tab to Depth and see its ring.
    await page.focus("#wobble_sync");
    await page.keyboard.press("Tab");
    const tabbed = await focusRing();
    assert.equal(tabbed.id, "wobble_depth_knob");
    assert.match(tabbed.outline, /^solid 2px rgba\(90, 122, 106, 0\.75\)$/);

    const cases = [
      { press: "#unison_detune_knob .knob-visual", focused: "unison_detune_knob", key: "ArrowUp", id: "unison_detune", from: 15, to: 18 },
      { drag: "#mix_knob .knob-visual", focused: "mix_knob", key: "ArrowDown", id: "mix", from: 60, to: 54 },
      { press: "#wobble_sync", focused: "wobble_sync", key: "Space", id: "wobble_sync", from: 1, to: 0, presses: 1 },
      { press: "#width", focused: "width", key: "End", id: "width", from: null, to: 200, presses: 1 },
    ];
    for (const c of cases) {
      const box = await page.locator(c.press ?? c.drag).boundingBox();
      const x = box.x + box.width / 2, y = box.y + box.height / 2;
      await page.mouse.move(x, y);
      await page.mouse.down();
      if (c.drag) await page.mouse.move(x, y - 20, { steps: 4 });
      await page.mouse.up();
      await settle(page);
      if (c.from !== null) assertClose(await host.value(c.id), c.from, 1e-3, `${c.focused} after the pointer`);
      assert.deepEqual(await focusRing(), { id: c.focused, outline: tabbed.outline }, `the pointer gave ${c.focused} the ring Tab gives`);

      for (let press = 0; press < (c.presses ?? 3); press++) await page.keyboard.press(c.key);
      await settle(page);
      assertClose(await host.value(c.id), c.to, 1e-3, `${c.key} reaches ${c.focused}`);
    }
    assert.equal(await host.value("wobble_depth"), 25, "Depth, tabbed to first, never moved");
  });

  test("a button pressed with the pointer takes the focus from the control that had it, and keys don't repeat the button", TIMEOUT, async () => {
    await page.focus("#mix_knob");
    await clearSentEvents(page);
    await page.click("#nextPreset");
    await page.waitForFunction(() => document.getElementById("presetName").textContent === "Hybrid Wobble Unison");
    const mix = await page.evaluate(() => window.__fakeJuce.parameterValue("mix"));
    for (const key of ["ArrowUp", "Space", "Enter"]) await page.keyboard.press(key);
    await settle(page);
    assert.equal(await page.evaluate(() => window.__fakeJuce.parameterValue("mix")), mix, "the knob let go of the keys");
    assert.deepEqual(await nativeCallNames(), ["selectNextPreset", "loadPreset"], "the button did not act again");

    await page.click("#savePreset");
    await page.keyboard.press("Escape");
    await page.keyboard.press("Enter");
    assert.equal(await page.isHidden("#nameDialog"), true, "Enter does not open the save dialog again");
  });

  test("Tab goes round every control the page shows and no other place", TIMEOUT, async () => {
    const focused = () =>
      page.evaluate(() => {
        const element = document.activeElement;
        const box = element.getBoundingClientRect();
        const shown = element !== document.body && getComputedStyle(element).visibility === "visible" && box.width > 0 && box.height > 0;
        return { id: element.id || element.tagName, shown };
      });

    await page.focus("#prevPreset");
    const round = [];
    for (let press = 0; press < 40; press++) {
      await page.keyboard.press("Tab");
      const stop = await focused();
      round.push(stop);
      if (stop.id === "prevPreset") break;
    }
    assert.deepEqual(round.filter((stop) => !stop.shown), [], "every stop is a control on show");
    assert.deepEqual(round.slice(-2).map((stop) => stop.id), ["mix_knob", "prevPreset"], "from Mix straight back to the first");

    await page.keyboard.press("Shift+Tab");
    assert.equal((await focused()).id, "mix_knob", "and backwards from the first to Mix");
  });

  test("a button reached with Tab does act on Enter, and shows a focus ring in the page's green", TIMEOUT, async () => {
    await page.focus("#prevPreset");
    await page.keyboard.press("Tab");
    assert.equal(await page.evaluate(() => document.activeElement.id), "presetName");
    await page.keyboard.press("Tab");
    const ring = await page.evaluate(async () => {
      await Promise.all(document.activeElement.getAnimations().map((animation) => animation.finished));
      const style = getComputedStyle(document.activeElement);
      return { id: document.activeElement.id, outline: `${style.outlineStyle} ${style.outlineColor}` };
    });
    assert.deepEqual(ring, { id: "nextPreset", outline: "solid rgba(90, 122, 106, 0.75)" });

    await clearSentEvents(page);
    await page.keyboard.press("Enter");
    await page.waitForFunction(() => document.getElementById("presetName").textContent === "Hybrid Wobble Unison");
    assert.deepEqual(await nativeCallNames(), ["selectNextPreset", "loadPreset"]);
  });
});

test("at any zoom the page fills the editor window exactly, a drag counts page pixels, and the corner grip resizes", TIMEOUT, async () => {
  for (const zoom of [0.75, 2]) {
    const opened = await openPluginPage(env(), { zoom });
    try {
      const { page } = opened;
      const layout = await page.evaluate(() => {
        const app = document.getElementById("app").getBoundingClientRect();
        return {
          app: [app.left, app.top, app.width, app.height],
          scroll: [document.documentElement.scrollWidth, document.documentElement.scrollHeight],
        };
      });
      assert.deepEqual(layout.app, [0, 0, 600 * zoom, 480 * zoom], `zoom ${zoom}`);
      assert.deepEqual(layout.scroll, [600 * zoom, 480 * zoom], `zoom ${zoom}: nothing to scroll`);

      const box = await page.locator("#mix_knob .knob-visual").boundingBox();
      await page.mouse.move(box.x + box.width / 2, box.y + box.height / 2);
      await page.mouse.down();
      await page.mouse.move(box.x + box.width / 2, box.y + box.height / 2 - 40 * zoom, { steps: 4 });
      await page.mouse.up();
      await flushBridge(page);
      assertClose(await page.evaluate(() => window.__fakeJuce.parameterValue("mix")), 70, 1e-3, `zoom ${zoom}: 40 page pixels`);

      // The grip scales with the pointer's travel beyond the corner: out from 75 %, in from 200 %.
      const travel = zoom < 1 ? 60 : -120;
      const grip = await page.locator("#resizeGrip").boundingBox();
      await page.mouse.move(grip.x + grip.width / 2, grip.y + grip.height / 2);
      await page.mouse.down();
      await page.mouse.move(grip.x + grip.width / 2 + travel, grip.y + grip.height / 2 + travel / 2, { steps: 5 });
      await page.mouse.up();
      await flushBridge(page);
      const requests = await page.evaluate(() => window.__fakeJuce.scaleRequests());
      // The scale follows whichever way the pointer went further, for the page's proportions.
      const grow = Math.max(travel / (600 * zoom), travel / 2 / (480 * zoom));
      assertClose(requests.at(-1), zoom * (1 + grow), 1e-6, `zoom ${zoom}: grip`);
    } finally {
      await opened.close();
    }
  }
});

test("in a window below the smallest editor size the page shrinks to fit, and the grip asks for no less than that size", TIMEOUT, async () => {
  const opened = await openPluginPage(env(), { viewport: { width: 420, height: 700 } });
  try {
    const { page } = opened;
    const app = await page.$eval("#app", (element) => {
      const box = element.getBoundingClientRect();
      return [box.left, box.top, box.width, box.height];
    });
    assert.deepEqual(app, [0, (700 - 480 * 0.7) / 2, 420, 480 * 0.7], "whole, at 70 %");

    const grip = await page.locator("#resizeGrip").boundingBox();
    await page.mouse.move(grip.x + grip.width / 2, grip.y + grip.height / 2);
    await page.mouse.down();
    await page.mouse.move(grip.x + grip.width / 2 + 6, grip.y + grip.height / 2 + 3, { steps: 3 });
    await page.mouse.up();
    await flushBridge(page);
    const requests = await page.evaluate(() => window.__fakeJuce.scaleRequests());
    assert.ok(requests.length > 0 && requests.every((scale) => scale === 0.75), `asked for ${requests.join(", ")}`);
  } finally {
    await opened.close();
  }
});
