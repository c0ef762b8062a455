// What the editor tells the page as it opens it (JUCE's initialisation data):
// the parameter descriptions, the version, the editor's own settings and the
// factory presets' names. JUCE gathers each entry into an array; flattening
// reads an entry whether it came as one value or as many.

const entry = (initialisationData, name) => [initialisationData?.[name] ?? []].flat(2);

// { designWidth, designHeight, minimumScale, maximumScale, nativeFunctions },
// or null from an editor that sends none.
export function editorSettings(initialisationData) {
  const [settings] = [initialisationData?.tovrelEditor ?? []].flat();
  return settings !== null && typeof settings === "object" ? settings : null;
}

export function parameterDescriptions(initialisationData) {
  return entry(initialisationData, "tovrelParameters");
}

export function factoryPresetNames(initialisationData) {
  return entry(initialisationData, "tovrelFactoryPresets").filter((name) => typeof name === "string");
}

export function versionText(initialisationData) {
  return entry(initialisationData, "tovrelVersion")[0] ?? "";
}
