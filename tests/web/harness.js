// Shared set-up for the browser tests: one loopback server and one headless
// Debian chromium per test file, and a fresh browser context per page so no
// state leaks from one test into the next.

import { beforeEach, afterEach } from "node:test";
import assert from "node:assert/strict";
import { chromium } from "playwright-core";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { startServer } from "./server.js";

const HERE = path.dirname(fileURLToPath(import.meta.url));
const FAKE_BACKEND = path.join(HERE, "fake-juce-backend.js");
const CHROMIUM = "/usr/bin/chromium";
const CHROMIUM_ARGS = ["--headless", "--no-sandbox", "--disable-gpu", "--disable-background-networking"];

export const SCREENSHOT_DIR = path.join(HERE, "screenshots");

export async function startEnvironment() {
  const server = await startServer();
  const browser = await chromium.launch({ executablePath: CHROMIUM, args: CHROMIUM_ARGS });
  return {
    server,
    browser,
    close: async () => {
      await browser.close();
      await server.close();
    },
  };
}

// Opens a page in its own context. `html` serves that markup at `urlPath`
// instead of the real page, for pages built only for a test.
export async function openPage(env, { fakeBackend = true, urlPath = "/", html = null } = {}) {
  const context = await env.browser.newContext({ viewport: { width: 600, height: 480 } });
  if (fakeBackend) await context.addInitScript({ path: FAKE_BACKEND });

  const page = await context.newPage();
  const consoleMessages = [];
  const pageErrors = [];
  page.on("console", (message) => consoleMessages.push({ type: message.type(), text: message.text() }));
  page.on("pageerror", (error) => pageErrors.push(error));

  const url = env.server.url + urlPath;
  if (html !== null) {
    await page.route(url, (route) => route.fulfill({ contentType: "text/html", body: html }));
  }
  await page.goto(url);

  return { page, context, consoleMessages, pageErrors, close: () => context.close() };
}

// The real page with the fake plug-in behind it, once every control has had
// its initial update and the preset bar has its list.
export async function openPluginPage(env) {
  const opened = await openPage(env);
  const { page } = opened;
  await page.waitForFunction(
    () => window.__fakeJuce.sentEvents().filter((e) => e.payload?.eventType === "requestInitialUpdate").length === 18,
  );
  await page.waitForFunction(() => document.querySelectorAll("#presetDropdown .preset-dropdown-item").length > 0);
  await settle(page);
  return opened;
}

// Closes each test's page after the test, failing the test if the page raised a
// script error. `currentPage` returns what openPage returned for that test.
export function closePageAfterEachTest(currentPage) {
  afterEach(async () => {
    const opened = currentPage();
    assert.deepEqual(opened.pageErrors.map(String), [], "the page raised no script error");
    await opened.close();
  });
}

// Opens the real page with the fake plug-in before each test and closes it after;
// `onOpen` receives what openPage returned.
export function openPluginPageForEachTest(currentEnv, onOpen) {
  let opened;
  beforeEach(async () => {
    opened = await openPluginPage(currentEnv());
    onOpen(opened);
  });
  closePageAfterEachTest(() => opened);
}

// Lets queued bridge messages in both directions arrive.
export async function flushBridge(page) {
  await page.evaluate(async () => {
    if (window.__fakeJuce) await window.__fakeJuce.whenIdle();
    else await new Promise((resolve) => setTimeout(resolve, 30));
  });
}

// Waits until the knob animation has stopped: two frames with the same vines.
export async function settle(page) {
  await flushBridge(page);
  await page.evaluate(async () => {
    const snapshot = () =>
      [...document.querySelectorAll(".knob-vine")].map((vine) => vine.getAttribute("stroke-dashoffset")).join();
    let previous = null;
    for (;;) {
      await new Promise((resolve) => requestAnimationFrame(resolve));
      const current = snapshot();
      if (current === previous) return;
      previous = current;
    }
  });
}

export const sentEvents = (page) => page.evaluate(() => window.__fakeJuce.sentEvents());
export const clearSentEvents = (page) => page.evaluate(() => window.__fakeJuce.clearSentEvents());

export function eventsFor(events, eventId) {
  return events.filter((e) => e.eventId === eventId).map((e) => e.payload);
}

export function nativeCalls(events) {
  return eventsFor(events, "__juce__invoke").map(({ name, params }) => ({ name, params }));
}

export function assertClose(actual, expected, tolerance, message) {
  if (!(Math.abs(actual - expected) <= tolerance)) {
    throw new Error(`${message ?? "value"}: expected ${expected} ± ${tolerance}, got ${actual}`);
  }
}
