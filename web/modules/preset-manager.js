// Preset bar: keeps the page's copy of the current preset name and of the
// preset list, and turns the bar's clicks into calls of the plug-in's native
// preset functions. The name and the list are fetched at start and after the
// page's own changes, and the list again whenever the page asks (another
// instance may have saved a preset meanwhile); the plug-in also announces the
// current name, and whether a parameter has moved since that preset was
// loaded, with the "presetState" event, so the name follows changes made
// elsewhere, such as a host restoring a session or a compare slot switch.
//
// Every operation resolves to the plug-in's answer, { success, name, error }
// ({ success, error } for a delete): `error` is the store's reason in plain
// words, or the failed call's, and empty for a success or a cancelled dialog.

import { editorSettings, factoryPresetNames } from "./editor-data.js";
import { nativeCaller } from "./native.js";
import { normalisedName, samePresetNameIgnoringCase } from "./preset-names.js";

const LOG_PREFIX = "[PresetManager]";
const BACKEND_POLL_MS = 50;
const PRESET_STATE_EVENT = "presetState";

const doNothing = () => {};
const runIt = (label, operation) => operation();

const failedAnswer = (error = "") => ({ success: false, name: "", error });

// The plug-in's answer in one shape, whether it came as an object or, from an
// older editor, as a bare boolean.
function answerOf(raw, name = "") {
  if (raw === true) return { success: true, name, error: "" };
  if (raw === null || typeof raw !== "object") return failedAnswer();
  const success = raw.success === true;
  return {
    success,
    name: success ? (typeof raw.name === "string" && raw.name !== "" ? raw.name : name) : "",
    error: typeof raw.error === "string" ? raw.error : "",
  };
}

const reasonOf = (error) => (error instanceof Error ? error.message : String(error));

export class PresetManager {
  constructor(options = {}) {
    this.options = options;
    this.displayElement = options.displayElement ?? null;
    this.prevButton = options.prevButton ?? null;
    this.nextButton = options.nextButton ?? null;
    this.saveButton = options.saveButton ?? null;
    this.loadButton = options.loadButton ?? null;
    this.deleteButton = options.deleteButton ?? null;
    this.onPresetChanged = options.onPresetChanged ?? doNothing;
    this.onPresetListUpdated = options.onPresetListUpdated ?? doNothing;
    this.onLoadFailed = options.onLoadFailed ?? doNothing;
    // Asks the user before a delete; resolves to true to go ahead.
    this.confirmDelete = options.confirmDelete ?? null;
    // Runs an operation that moves parameters (a load), so the page can keep
    // it as one step: (label, operation) => operation's promise.
    this.changingParameters = options.changingParameters ?? runIt;

    this.currentPreset = "Default";
    this.isModified = false;
    this.presetList = [];
    this.factoryPresets = [];
    this.isInitialized = false;
    this.call = () => Promise.reject(new Error("the preset bar has not started"));

    this._starting = null;
    this._pendingChanges = Promise.resolve();
  }

  initialize() {
    if (this.isInitialized) return Promise.resolve();

    // A second call while the first is still starting must not bind every
    // button twice (each click would then load twice).
    if (this._starting === null) {
      this._starting = this._start().finally(() => {
        this._starting = null;
      });
    }
    return this._starting;
  }

  async _start() {
    await this._waitForNative();

    const getNativeFunction = this.options.getNativeFunction;
    if (typeof getNativeFunction !== "function") {
      console.error(`${LOG_PREFIX} getNativeFunction not provided - native functions unavailable`);
      return;
    }

    const { initialisationData } = window.__JUCE__;
    const offered = this.options.nativeFunctionNames ?? editorSettings(initialisationData)?.nativeFunctions;
    this.call = nativeCaller(getNativeFunction, offered);
    this.factoryPresets = this.options.factoryPresets ?? factoryPresetNames(initialisationData);

    this._bindClick(this.prevButton, () => this.selectPrevious());
    this._bindClick(this.nextButton, () => this.selectNext());
    this._bindClick(this.saveButton, () => this.saveWithDialog());
    this._bindClick(this.loadButton, () => this.loadFromFile());
    this._bindClick(this.deleteButton, () => this.promptDelete());
    window.__JUCE__.backend.addEventListener(PRESET_STATE_EVENT, (state) => this._adoptPresetState(state));

    await this.refresh();
    this.isInitialized = true;
  }

  _bindClick(element, action) {
    if (element) element.addEventListener("click", action);
  }

  // The bridge object is injected by the plug-in's web view; it may appear
  // after this module has run, so keep looking for it.
  _waitForNative() {
    const backendExists = () => window.__JUCE__?.backend !== undefined;

    return new Promise((resolve) => {
      if (backendExists()) {
        resolve();
        return;
      }
      const timer = setInterval(() => {
        if (backendExists()) {
          clearInterval(timer);
          resolve();
        }
      }, BACKEND_POLL_MS);
    });
  }

  async refresh() {
    try {
      const current = await this.call("getCurrentPreset");
      this.currentPreset = typeof current === "string" && current !== "" ? current : "Default";

      await this._fetchList();
      this._updateDisplay();
      this.onPresetListUpdated(this.getPresetList());
      return true;
    } catch (error) {
      console.error(`${LOG_PREFIX} Refresh failed:`, error);
      return false;
    }
  }

  async _fetchList() {
    const list = await this.call("getPresetList");
    this.presetList = Array.isArray(list) ? list.filter((name) => typeof name === "string") : [];
  }

  // Reads the list again, as the plug-in has it now; resolves to it.
  async fetchList() {
    try {
      await this._fetchList();
      this.onPresetListUpdated(this.getPresetList());
    } catch (error) {
      console.error(`${LOG_PREFIX} Refresh failed:`, error);
    }
    return this.getPresetList();
  }

  // Loads and steps run one after another: a step asks for the neighbour of
  // the preset the previous step loaded, so two quick clicks move two presets.
  _afterPendingChanges(change) {
    const result = this._pendingChanges.then(change);
    this._pendingChanges = result.catch(() => {});
    return result;
  }

  loadPreset(name) {
    return this._afterPendingChanges(() => this._load(name));
  }

  async _load(name) {
    try {
      const answer = await this.changingParameters(`preset "${name}"`, async () =>
        answerOf(await this.call("loadPreset", name), name),
      );
      if (answer.success) {
        this.currentPreset = answer.name;
        this.isModified = false;
        this._updateDisplay();
        this.onPresetChanged(this.currentPreset);
      }
      return answer;
    } catch (error) {
      console.error(`${LOG_PREFIX} Load failed:`, error);
      return failedAnswer(reasonOf(error));
    }
  }

  selectNext() {
    return this._step("selectNextPreset", "selectNext");
  }

  selectPrevious() {
    return this._step("selectPreviousPreset", "selectPrevious");
  }

  // The plug-in only names the neighbour; loading it is up to the page.
  _step(nativeName, methodName) {
    return this._afterPendingChanges(async () => {
      try {
        const name = await this.call(nativeName);
        if (typeof name !== "string" || name === "") return failedAnswer();
        return await this._load(name);
      } catch (error) {
        console.error(`${LOG_PREFIX} ${methodName} failed:`, error);
        return failedAnswer(reasonOf(error));
      }
    });
  }

  // The plug-in's word on the current preset wins over the page's own. A name
  // the list does not hold yet (saved by another instance, say) fetches the list.
  async _adoptPresetState(state) {
    if (typeof state?.name !== "string") return;
    this.currentPreset = state.name !== "" ? state.name : "Default";
    this.isModified = state.modified === true;
    this._updateDisplay();
    try {
      if (state.name !== "" && !this.presetList.includes(state.name)) await this._fetchList();
    } catch (error) {
      console.error(`${LOG_PREFIX} Refresh failed:`, error);
    }
    this.onPresetChanged(this.currentPreset);
  }

  // The current preset as the plug-in has it (its name and the values it
  // gave), kept in the plug-in under the token this resolves to; undefined
  // when the plug-in cannot keep it.
  async keepCurrentPreset() {
    try {
      return await this.call("keepCurrentPreset");
    } catch (error) {
      console.error(`${LOG_PREFIX} Keeping the current preset failed:`, error);
      return undefined;
    }
  }

  // Makes a kept preset the current one again; the plug-in then sends its state.
  async restoreKeptPreset(token) {
    try {
      await this.call("restoreKeptPreset", token);
    } catch (error) {
      console.error(`${LOG_PREFIX} Restoring a kept preset failed:`, error);
    }
  }

  // Saves under `name`, trimmed and in composed form.
  async savePreset(name) {
    const wanted = normalisedName(name);
    if (wanted === "") {
      console.warn(`${LOG_PREFIX} Empty preset name`);
      return failedAnswer("the name is empty");
    }

    try {
      const answer = answerOf(await this.call("savePreset", wanted), wanted);
      if (answer.success) {
        this.currentPreset = answer.name;
        this.isModified = false;
        await this.refresh();
        this.onPresetChanged(this.currentPreset);
      }
      return answer;
    } catch (error) {
      console.error(`${LOG_PREFIX} Save failed:`, error);
      return failedAnswer(reasonOf(error));
    }
  }

  // Renames a user preset; `newName` is trimmed and put in composed form. The
  // plug-in moves the current name along when it was the renamed preset.
  async renamePreset(oldName, newName) {
    const wanted = normalisedName(newName);
    try {
      const answer = answerOf(await this.call("renamePreset", oldName, wanted), wanted);
      if (answer.success) {
        await this.refresh();
        this.onPresetChanged(this.currentPreset);
      }
      return answer;
    } catch (error) {
      console.error(`${LOG_PREFIX} Rename failed:`, error);
      return failedAnswer(reasonOf(error));
    }
  }

  async saveWithDialog() {
    try {
      const answer = answerOf(await this.call("savePresetWithDialog"));
      if (answer.success) await this._adoptDialogResult(answer.name);
      return answer;
    } catch (error) {
      console.error(`${LOG_PREFIX} saveWithDialog failed:`, error);
      return failedAnswer(reasonOf(error));
    }
  }

  // Not queued behind loads: a file dialog may be replaced by another and
  // never answer.
  async loadFromFile() {
    try {
      const answer = await this.changingParameters("preset file", async () =>
        answerOf(await this.call("loadPresetFromFile")),
      );
      if (answer.success) await this._adoptDialogResult(answer.name || "Loaded Preset");
      // A file that was chosen but could not be loaded comes with the reason,
      // which the user is told; a cancelled dialog comes with none.
      else if (answer.error !== "") this.onLoadFailed(answer.error);
      return answer;
    } catch (error) {
      console.error(`${LOG_PREFIX} loadFromFile failed:`, error);
      return failedAnswer(reasonOf(error));
    }
  }

  // Show the dialog's name at once; the refresh then replaces it with the
  // name the plug-in itself now reports, and the list may have grown.
  async _adoptDialogResult(name) {
    this.currentPreset = name;
    this.isModified = false;
    this._updateDisplay();
    await this.refresh();
    this.onPresetChanged(this.currentPreset);
  }

  async deletePreset(name) {
    try {
      if (await this.isFactoryPreset(name)) {
        console.warn(`${LOG_PREFIX} Cannot delete factory presets`);
        return { success: false, error: `"${name}" is a factory preset` };
      }

      const raw = await this.call("deletePreset", name);
      const { success, error } = answerOf(raw);
      if (success) await this.refresh();
      return { success, error };
    } catch (error) {
      console.error(`${LOG_PREFIX} Delete failed:`, error);
      return { success: false, error: reasonOf(error) };
    }
  }

  // Known from the names the editor sent, in any letter case; asked of the
  // plug-in only when it sent none.
  async isFactoryPreset(name) {
    if (this.factoryPresets.length > 0) return this.factoryPresets.some((listed) => samePresetNameIgnoringCase(listed, name));
    try {
      return (await this.call("isFactoryPreset", name)) === true;
    } catch (error) {
      console.error(`${LOG_PREFIX} isFactoryPreset failed:`, error);
      return false;
    }
  }

  // Asks with the page's own dialog (the `confirmDelete` option), then deletes
  // the current preset on consent. Resolves to the delete's answer, or null
  // when the user declined.
  async promptDelete() {
    const name = this.currentPreset;
    if (this.confirmDelete === null) {
      console.error(`${LOG_PREFIX} No confirmDelete option - nothing is deleted without asking`);
      return null;
    }
    return (await this.confirmDelete(name)) ? this.deletePreset(name) : null;
  }

  getCurrentPreset() {
    return this.currentPreset;
  }

  getPresetList() {
    return [...this.presetList];
  }

  _updateDisplay() {
    if (!this.displayElement) return;
    this.displayElement.textContent = this.currentPreset;
    this.displayElement.classList.toggle("modified", this.isModified);
  }
}

function makeElement(tag, className, text, title) {
  const element = document.createElement(tag);
  element.className = className;
  element.textContent = text;
  if (title) element.title = title;
  return element;
}

// Builds a self-contained bar inside the element with the given id, for pages
// that do not bring their own markup.
export function createPresetBar(containerId, options = {}) {
  const container = document.getElementById(containerId);
  if (!container) {
    console.error(`${LOG_PREFIX} Container not found: ${containerId}`);
    return undefined;
  }

  const bar = makeElement("div", "preset-bar", "");
  Object.assign(bar.style, { display: "flex", flexDirection: "row", alignItems: "center", gap: "8px" });

  const prevButton = makeElement("button", "preset-prev", "<", "Previous preset");
  const display = makeElement("span", "preset-name", "Default");
  Object.assign(display.style, { minWidth: "120px", textAlign: "center" });
  display.dir = "auto";
  const nextButton = makeElement("button", "preset-next", ">", "Next preset");
  const loadButton = makeElement("button", "preset-load", "Load", "Load preset from file");
  const saveButton = makeElement("button", "preset-save", "Save", "Save preset");

  bar.append(prevButton, display, nextButton, loadButton, saveButton);
  container.replaceChildren(bar);

  const manager = new PresetManager({
    displayElement: display,
    prevButton,
    nextButton,
    loadButton,
    saveButton,
    ...options,
  });
  manager.initialize();
  return manager;
}

window.HalvornPresetManager = PresetManager;
window.createPresetBar = createPresetBar;
