// The page built from the parameter descriptions the editor sends: value texts
// written as the hosts write them (the cases in tests/cases/value-texts.json,
// which the plug-in's own tests read too), and menus, ranges and placeholders
// taken from the descriptions rather than from the page itself.

import { test, describe } from "node:test";
import assert from "node:assert/strict";
import {
  useEnvironment,
  openPage,
  openPluginPageForEachTest,
  closePageAfterEachTest,
  flushBridge,
  parameterDescriptions,
  descriptionOf,
  hostOf,
  valueTextCases,
  floatValueTexts,
  TIMEOUT,
} from "./harness.js";

const env = useEnvironment();

// The page's own formatter, as the editor serves it, over [plain, format] pairs.
function formatInPage(page, pairs) {
  return page.evaluate(async (pairs) => {
    const { valueText } = await import("/modules/value-text.js");
    return pairs.map(([plain, format]) => valueText(plain, format));
  }, pairs);
}

describe("value texts", () => {
  let page;

  openPluginPageForEachTest(env, (opened) => {
    page = opened.page;
  });

  test("the formatter writes each value as the hosts show it, whether or not the parameter can take it", TIMEOUT, async () => {
    const cases = floatValueTexts();
    // Single precision, as the relays carry values.
    const texts = await formatInPage(page, cases.map(({ plain, description }) => [Math.fround(plain), description.format]));
    assert.deepEqual(
      cases.map((c, i) => `${c.id} ${c.plain}: ${texts[i]}`),
      cases.map((c) => `${c.id} ${c.plain}: ${c.text}`),
    );
  });

  test("menus name each choice as the hosts do, and every shown case is one the page can check", TIMEOUT, async () => {
    const descriptions = parameterDescriptions();
    const shown = valueTextCases().filter((c) => typeof c.text === "string");
    const kinds = new Set(shown.map((c) => descriptionOf(c.id, descriptions).kind));
    // A switch shows its state, not a text, on the page; floats are checked above.
    assert.deepEqual([...kinds].sort(), ["choice", "float", "switch"]);

    const host = hostOf(page);
    for (const c of shown.filter((c) => descriptionOf(c.id, descriptions).kind === "choice")) {
      await host.set(c.id, c.plain);
      await flushBridge(page);
      const chosen = await page.$eval(`#${c.id}`, (select) => select.selectedOptions[0].textContent);
      assert.equal(chosen, c.text, `${c.id} at ${c.plain}`);
    }
  });

  test("every float parameter's text on the page is the formatter's, across its range", TIMEOUT, async () => {
    const host = hostOf(page);
    await host.set("mono_safe", 0);
    const floats = parameterDescriptions().filter((d) => d.kind === "float");
    for (const position of [0, 0.37, 1]) {
      const shown = [];
      const pairs = [];
      for (const { id, format } of floats) {
        await host.setNormalised(id, position);
        await flushBridge(page);
        shown.push(`${id}: ${await page.textContent(`#${id}_value`)}`);
        pairs.push([await host.value(id), format]);
      }
      const formatted = await formatInPage(page, pairs);
      assert.deepEqual(shown, floats.map(({ id }, i) => `${id}: ${formatted[i]}`), `at ${position} of each range`);
    }
  });
});

describe("a page sent other descriptions", () => {
  let opened;

  closePageAfterEachTest(() => opened);

  test("takes its menus, Width range, value texts and placeholders from them", TIMEOUT, async () => {
    const parameters = parameterDescriptions();
    Object.assign(descriptionOf("wobble_era", parameters), { choices: ["Fifties", "Seventies", "Eighties"] });
    Object.assign(descriptionOf("width", parameters), { end: 150, step: 1 });
    Object.assign(descriptionOf("mix", parameters), {
      defaultValue: 30,
      defaultNormalised: 0.3,
      format: { scale: 1, decimals: 1, finerBelow: 0, suffix: " pc", kiloSuffix: "" },
    });

    opened = await openPage(env(), { parameters, fakeOptions: { holdMessages: true } });
    const { page } = opened;
    await page.waitForFunction((count) => window.__fakeJuce.sentEvents().length >= count, parameters.length);
    assert.equal(await page.textContent("#mix_value"), "30.0 pc", "the default as the placeholder");

    await page.evaluate(() => window.__fakeJuce.releaseEchoes());
    await page.waitForFunction(() => window.__fakeJuce.sentEvents().some((e) => e.eventId === "pageReady"));
    const host = hostOf(page);
    await host.set("mono_safe", 0);
    await host.set("mix", 42.25);
    await flushBridge(page);

    const shown = await page.evaluate(() => ({
      era: [...document.querySelectorAll("#wobble_era option")].map((option) => [option.value, option.textContent]),
      chosenEra: document.getElementById("wobble_era").value,
      width: ["min", "max", "step", "value"].map((name) => document.getElementById("width")[name]),
      mix: document.getElementById("mix_value").textContent,
    }));
    assert.deepEqual(shown, {
      era: [["0", "Fifties"], ["1", "Seventies"], ["2", "Eighties"]],
      chosenEra: "1",
      width: ["0", "150", "1", "100"],
      mix: "42.3 pc",
    });
  });
});
