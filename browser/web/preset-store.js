// The user's own presets in the browser's storage, each kept as the plug-in writes a preset
// file ({ parameters: { id: normalised }, version, plugin }), under its name. The names follow
// the plug-in's rules, so a preset saved here can be saved as a file and loaded by the plug-in.

const STORAGE_KEY = "tovrel.userPresets";
const MAX_NAME_CHARACTERS = 100;
const MAX_NAME_BYTES = 250;
const ILLEGAL_CHARACTERS = /[\\/:*?"<>|\u0000-\u001f\u007f]/;

export class UserPresetStore {
  // `storage` is a Web Storage object (the page's localStorage), or null where the browser
  // keeps none for the page.
  constructor(storage) {
    this.storage = storage;
  }

  all() {
    try {
      const held = JSON.parse(this.storage?.getItem(STORAGE_KEY) ?? "{}");
      return held !== null && typeof held === "object" && !Array.isArray(held) ? held : {};
    } catch {
      return {};
    }
  }

  names() {
    return Object.keys(this.all());
  }

  get(name) {
    return Object.hasOwn(this.all(), name) ? this.all()[name] : undefined;
  }

  // Each change writes the whole set; a full storage gives the reason to show, else "".
  write(change) {
    if (this.storage === null) return "the browser keeps no storage for this page";
    const presets = this.all();
    change(presets);
    try {
      this.storage.setItem(STORAGE_KEY, JSON.stringify(presets));
      return "";
    } catch {
      return "the browser's storage for this page is full";
    }
  }

  put(name, preset) {
    return this.write((presets) => {
      presets[name] = preset;
    });
  }

  remove(name) {
    return this.write((presets) => {
      delete presets[name];
    });
  }

  rename(oldName, newName) {
    return this.write((presets) => {
      const preset = presets[oldName];
      delete presets[oldName];
      presets[newName] = preset;
    });
  }
}

// Why a name cannot be a preset's, as the plug-in says it, or "" for a good one.
export function nameProblem(name, factoryNames) {
  if (name.trim() === "") return "the name is empty";
  if ([...name].length > MAX_NAME_CHARACTERS) return `the name is too long (at most ${MAX_NAME_CHARACTERS} characters)`;
  if (new TextEncoder().encode(name).length > MAX_NAME_BYTES) {
    return `the name is too long for a file name (at most ${MAX_NAME_BYTES} bytes of UTF-8)`;
  }
  if (ILLEGAL_CHARACTERS.test(name)) return 'a preset name cannot contain / \\ : * ? " < > | or control characters';
  if (name === "." || name === "..") return `"${name}" cannot be a preset's name`;
  const factoryName = factoryNames.find((factory) => factory.toLowerCase() === name.toLowerCase());
  if (factoryName !== undefined) return `"${factoryName}" is a factory preset`;
  return "";
}
