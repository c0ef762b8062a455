// The plug-in's side of the demo, in the page: the parameters as the plug-in's hold them, the
// presets (the factory's, built in, and the user's, in the browser's storage), what counts as
// modified, the two compare slots and the tempo. The editor page reaches it through the bridge
// (bridge.js), the audio engine follows its parameters (audio.js), and the transport sets the
// tempo and saves presets as files.
//
// A parameter keeps its normalised value as the plug-in's does; the plain value the engine
// gets is the engine's own conversion of it (the same C++ as the plug-in's), so what the page
// sets here sounds exactly as the same setting in the plug-in or tovrel-render.

import { nameProblem } from "./preset-store.js";

const PRESET_FILE_VERSION = "1.0.0";

const answer = (success, name, error = "") => ({ success, name: success ? name : "", error });
const sameValues = (a, b) => a.length === b.length && a.every((value, index) => value === b[index]);

export class BrowserPlugin {
  // `engine` converts values (engine.js), `descriptions` are the parameters as the editor
  // describes them, `factoryPresets` [{ name, parameters: { id: normalised } }] as the build
  // lists them, and `userPresets` a UserPresetStore.
  constructor({ engine, descriptions, factoryPresets, userPresets }) {
    this.engine = engine;
    this.descriptions = descriptions;
    this.indexes = new Map(descriptions.map((description, index) => [description.id, index]));
    this.defaults = descriptions.map((description, index) => engine.normalisedFromPlain(index, description.defaultValue));
    this.values = [...this.defaults];
    this.factoryPresets = new Map(factoryPresets.map(({ name, parameters }) => [name, parameters]));
    this.userPresets = userPresets;
    this.preset = { name: "Default", values: null }; // null: the defaults
    this.tempo = 120;
    this.compare = { active: "A", other: this.settings() };
    this.keptPresets = [];
    this.parameterListeners = new Set();
    this.stateListeners = new Set();
  }

  // ---- parameters -------------------------------------------------------------------------

  // fn(index) after a parameter has changed.
  onParameterChange(fn) {
    this.parameterListeners.add(fn);
  }

  // fn() after anything the editor shows of the plug-in may have changed.
  onStateChange(fn) {
    this.stateListeners.add(fn);
  }

  stateChanged() {
    for (const fn of this.stateListeners) fn();
  }

  indexOf(id) {
    return this.indexes.get(id) ?? -1;
  }

  normalised(index) {
    return this.values[index];
  }

  plain(index) {
    return this.engine.plainFromNormalised(index, this.values[index]);
  }

  plainValues() {
    return this.values.map((value, index) => this.engine.plainFromNormalised(index, value));
  }

  // As a host or the editor sets a parameter: the value it then holds is reported to everyone.
  setNormalised(index, normalised) {
    this.values[index] = this.engine.normalisedFromPlain(index, this.engine.plainFromNormalised(index, normalised));
    for (const fn of this.parameterListeners) fn(index);
    this.stateChanged();
  }

  setPlain(index, plain) {
    this.setNormalised(index, this.engine.normalisedFromPlain(index, plain));
  }

  // Only the parameters whose value moves are set, as loading a preset does.
  applyNormalised(values) {
    for (const [id, value] of values) {
      const index = this.indexOf(id);
      if (index < 0 || typeof value !== "number" || !Number.isFinite(value)) continue;
      const target = this.engine.normalisedFromPlain(index, this.engine.plainFromNormalised(index, Math.min(1, Math.max(0, value))));
      if (target !== this.values[index]) this.setNormalised(index, target);
    }
  }

  setTempo(bpm) {
    this.tempo = bpm;
    this.stateChanged();
  }

  // The tempo division the wobble plays while synced, as the editor names it.
  syncedRate() {
    const rate = this.plain(this.indexOf("wobble_rate"));
    return { name: this.engine.syncedDivision(rate, this.tempo), bpm: this.tempo, hostTempoKnown: true };
  }

  // ---- presets ------------------------------------------------------------------------------

  factoryNames() {
    return [...this.factoryPresets.keys()];
  }

  isFactoryPreset(name) {
    return this.factoryPresets.has(name);
  }

  // Factory and user presets in one list, sorted ignoring letter case.
  presetList() {
    const names = this.factoryNames();
    for (const name of this.userPresets.names()) if (!names.includes(name)) names.push(name);
    const key = (name) => name.toLowerCase();
    return names.sort((a, b) => (key(a) < key(b) ? -1 : key(a) > key(b) ? 1 : 0));
  }

  isModified() {
    return !sameValues(this.values, this.preset.values ?? this.defaults);
  }

  // The current settings as the plug-in writes a preset file.
  presetFile() {
    const parameters = Object.fromEntries(this.descriptions.map((description, index) => [description.id, this.values[index]]));
    return { parameters, version: PRESET_FILE_VERSION, plugin: "Tovrel" };
  }

  presetLoaded(name) {
    this.preset = { name, values: [...this.values] };
    this.stateChanged();
  }

  savePreset(name) {
    const problem = nameProblem(name, this.factoryNames()) || this.userPresets.put(name, this.presetFile());
    if (problem) return answer(false, name, problem);
    this.presetLoaded(name);
    return answer(true, name);
  }

  loadPreset(name) {
    const preset = this.factoryPresets.has(name) ? { parameters: this.factoryPresets.get(name) } : this.userPresets.get(name);
    if (preset === undefined) return answer(false, name, "no preset of that name");
    if (!this.loadPresetObject(preset)) return answer(false, name, "not a Tovrel preset");
    this.presetLoaded(name);
    return answer(true, name);
  }

  // A preset file's text, loaded as the preset `name`.
  loadPresetText(text, name) {
    let preset = null;
    try {
      preset = JSON.parse(text);
    } catch {
      return answer(false, name, "not a Tovrel preset");
    }
    if (!this.loadPresetObject(preset)) return answer(false, name, "not a Tovrel preset");
    this.presetLoaded(name);
    return answer(true, name);
  }

  loadPresetObject(preset) {
    if (preset === null || typeof preset !== "object" || Array.isArray(preset)) return false;
    const values = preset.parameters;
    if (values !== null && typeof values === "object" && !Array.isArray(values)) this.applyNormalised(Object.entries(values));
    return true;
  }

  deletePreset(name) {
    if (this.isFactoryPreset(name)) return { success: false, error: `"${name}" is a factory preset, which cannot be deleted` };
    if (this.userPresets.get(name) === undefined) return { success: false, error: `there is no user preset named "${name}"` };
    const problem = this.userPresets.remove(name);
    if (problem) return { success: false, error: problem };
    if (this.preset.name === name) this.preset = { name: "Default", values: this.preset.values };
    this.stateChanged();
    return { success: true, error: "" };
  }

  renamePreset(oldName, newName) {
    if (this.factoryNames().some((factory) => factory.toLowerCase() === oldName.toLowerCase())) {
      return answer(false, newName, `"${oldName}" is a factory preset, which cannot be renamed`);
    }
    if (this.userPresets.get(oldName) === undefined) return answer(false, newName, `there is no user preset named "${oldName}"`);
    const onlyCaseChanges = newName !== oldName && newName.toLowerCase() === oldName.toLowerCase();
    const exists = this.userPresets.get(newName) !== undefined && !onlyCaseChanges;
    const problem =
      nameProblem(newName, this.factoryNames()) ||
      (exists ? `a preset named "${newName}" already exists` : "") ||
      this.userPresets.rename(oldName, newName);
    if (problem) return answer(false, newName, problem);
    if (this.preset.name === oldName) this.preset = { ...this.preset, name: newName };
    this.stateChanged();
    return answer(true, newName);
  }

  // The current preset kept for the page's undo of a load; a token brings it back.
  keepCurrentPreset() {
    return this.keptPresets.push({ ...this.preset }) - 1;
  }

  restoreKeptPreset(token) {
    const kept = this.keptPresets[token];
    if (kept === undefined) return false;
    this.preset = { ...kept };
    this.stateChanged();
    return true;
  }

  neighbourPreset(step) {
    const list = this.presetList();
    const index = list.indexOf(this.preset.name);
    if (list.length === 0) return this.preset.name;
    return index < 0 ? list[0] : list[(index + step + list.length) % list.length];
  }

  // ---- A/B compare ----------------------------------------------------------------------------

  settings() {
    return { values: [...this.values], preset: { ...this.preset } };
  }

  selectCompareSlot(slot) {
    if ((slot === "A" || slot === "B") && slot !== this.compare.active) {
      const leaving = this.settings();
      const { values, preset } = this.compare.other;
      this.applyNormalised(this.descriptions.map((description, index) => [description.id, values[index]]));
      this.preset = { ...preset };
      this.compare = { active: slot, other: leaving };
      this.stateChanged();
    }
    return { active: this.compare.active };
  }

  copyCompareSlot() {
    this.compare.other = this.settings();
    return { active: this.compare.active };
  }
}
