// Preset names as the store takes them. Any text is a name (combining marks,
// emoji, right-to-left and CJK included) except what a file name cannot hold.
// A name is trimmed and put in Unicode's composed form (NFC) before it is
// saved, and names are compared in that form, so "Café" typed with a
// combining accent and with "é" is one name.

export const MAX_NAME_CHARACTERS = 100;
export const MAX_NAME_BYTES = 250;
const ILLEGAL_SHOWN = '/ \\ : * ? " < > |';
const ILLEGAL = /[\\/:*?"<>|]/gu;
const CONTROL = /\p{Cc}/u;

export function normalisedName(name) {
  return typeof name === "string" ? name.trim().normalize("NFC") : "";
}

export function samePresetName(a, b) {
  return a.normalize("NFC") === b.normalize("NFC");
}

export function samePresetNameIgnoringCase(a, b) {
  return a.normalize("NFC").toLowerCase() === b.normalize("NFC").toLowerCase();
}

// Why `name` (normalised) cannot be a preset's name, as a sentence, or null.
// `factoryNames` are taken in any letter case.
export function nameProblem(name, factoryNames) {
  if (name === "") return "Enter a name for the preset.";
  if (name === "." || name === "..") return `A preset cannot be called "${name}".`;
  const illegal = [...new Set(name.match(ILLEGAL) ?? [])];
  if (illegal.length > 0) {
    const which = illegal.map((character) => `"${character}"`).join(" or ");
    return `A preset name cannot contain ${which}. None of ${ILLEGAL_SHOWN} can be in a name.`;
  }
  if (CONTROL.test(name)) return "A preset name cannot contain control characters (tabs, line breaks).";
  const characters = [...name].length;
  if (characters > MAX_NAME_CHARACTERS) {
    return `The name is too long: ${characters} characters, and a preset name can have at most ${MAX_NAME_CHARACTERS}.`;
  }
  if (new TextEncoder().encode(name).length > MAX_NAME_BYTES) {
    return `The name is too long to be a file name: its letters take more than ${MAX_NAME_BYTES} bytes. Shorten it.`;
  }
  const factoryName = factoryNames.find((listed) => samePresetNameIgnoringCase(listed, name));
  if (factoryName !== undefined) return `"${factoryName}" is a factory preset. Choose another name.`;
  return null;
}
