// Preset bar: keeps the page's copy of the current preset name and of the
// preset list, and turns the bar's clicks into calls of the plug-in's native
// preset functions. The name and the list are fetched at start and after the
// page's own changes; the plug-in also announces the current name, and whether
// a parameter has moved since that preset was loaded, with the "presetState"
// event, so the name follows changes made elsewhere, such as a host restoring
// a session.

const LOG_PREFIX = "[PresetManager]";
const BACKEND_POLL_MS = 50;
const PRESET_STATE_EVENT = "presetState";
const FAILED_DIALOG_ANSWER = Object.freeze({ success: false, name: "" });

const NATIVE_FUNCTION_NAMES = [
  "savePreset",
  "savePresetWithDialog",
  "loadPreset",
  "loadPresetFromFile",
  "getPresetList",
  "getCurrentPreset",
  "selectNextPreset",
  "selectPreviousPreset",
  "deletePreset",
  "isFactoryPreset",
];

const doNothing = () => {};

function failedDialogAnswer() {
  return { ...FAILED_DIALOG_ANSWER };
}

function isSuccessfulAnswer(answer) {
  return answer !== null && typeof answer === "object" && answer.success === true;
}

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

    this.currentPreset = "Default";
    this.isModified = false;
    this.presetList = [];
    this.isInitialized = false;
    this.native = {};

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

    for (const name of NATIVE_FUNCTION_NAMES) this.native[name] = getNativeFunction(name);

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
      const current = await this.native.getCurrentPreset();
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
    const list = await this.native.getPresetList();
    this.presetList = Array.isArray(list) ? [...list] : [];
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
      const loaded = await this.native.loadPreset(name);
      if (loaded === true) {
        this.currentPreset = name;
        this.isModified = false;
        this._updateDisplay();
        this.onPresetChanged(name);
      }
      return loaded;
    } catch (error) {
      console.error(`${LOG_PREFIX} Load failed:`, error);
      return false;
    }
  }

  selectNext() {
    return this._afterPendingChanges(async () => {
      try {
        return await this._loadNeighbour(await this.native.selectNextPreset());
      } catch (error) {
        console.error(`${LOG_PREFIX} selectNext failed:`, error);
        return false;
      }
    });
  }

  selectPrevious() {
    return this._afterPendingChanges(async () => {
      try {
        return await this._loadNeighbour(await this.native.selectPreviousPreset());
      } catch (error) {
        console.error(`${LOG_PREFIX} selectPrevious failed:`, error);
        return false;
      }
    });
  }

  // The plug-in only names the neighbour; loading it is up to the page.
  async _loadNeighbour(name) {
    if (typeof name !== "string" || name === "") return false;
    return (await this._load(name)) === true;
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

  async savePreset(name) {
    if (typeof name !== "string" || name.trim() === "") {
      console.warn(`${LOG_PREFIX} Empty preset name`);
      return false;
    }

    const trimmed = name.trim();
    try {
      const saved = await this.native.savePreset(trimmed);
      if (saved === true) {
        this.currentPreset = trimmed;
        this.isModified = false;
        await this.refresh();
        this.onPresetChanged(this.currentPreset);
      }
      return saved;
    } catch (error) {
      console.error(`${LOG_PREFIX} Save failed:`, error);
      return false;
    }
  }

  async saveWithDialog() {
    try {
      const answer = await this.native.savePresetWithDialog();
      if (!isSuccessfulAnswer(answer)) return failedDialogAnswer();

      await this._adoptDialogResult(answer.name);
      return answer;
    } catch (error) {
      console.error(`${LOG_PREFIX} saveWithDialog failed:`, error);
      return failedDialogAnswer();
    }
  }

  async loadFromFile() {
    try {
      const answer = await this.native.loadPresetFromFile();
      if (!isSuccessfulAnswer(answer)) return this._failedLoad(answer);

      await this._adoptDialogResult(answer.name || "Loaded Preset");
      return answer;
    } catch (error) {
      console.error(`${LOG_PREFIX} loadFromFile failed:`, error);
      return failedDialogAnswer();
    }
  }

  // A file that was chosen but could not be loaded comes with the reason,
  // which the user is told; a cancelled dialog comes with none.
  _failedLoad(answer) {
    const reason = typeof answer?.error === "string" ? answer.error : "";
    if (reason === "") return failedDialogAnswer();
    this.onLoadFailed(reason);
    return { ...failedDialogAnswer(), error: reason };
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
      if ((await this.native.isFactoryPreset(name)) === true) {
        console.warn(`${LOG_PREFIX} Cannot delete factory presets`);
        return false;
      }

      const deleted = await this.native.deletePreset(name);
      if (deleted === true) await this.refresh();
      return deleted;
    } catch (error) {
      console.error(`${LOG_PREFIX} Delete failed:`, error);
      return false;
    }
  }

  async isFactoryPreset(name) {
    try {
      return await this.native.isFactoryPreset(name);
    } catch (error) {
      console.error(`${LOG_PREFIX} isFactoryPreset failed:`, error);
      return false;
    }
  }

  promptDelete() {
    const name = this.currentPreset;
    if (window.confirm(`Delete preset "${name}"?`)) this.deletePreset(name);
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
