// Stands in for the plug-in's web view in browser tests. It is injected before
// any page script and defines window.__JUCE__ as JUCE's native integration
// does, with the plug-in's parameters behaving as they do behind JUCE's web
// relays and attachments, an in-memory preset store behind the native preset
// functions, and the editor's two compare slots.
//
// Like the real bridge, messages travel asynchronously in both directions, and
// a value sent by the page comes back only when the parameter accepted a new
// value. Like the editor, it sends the initialisation data ("tovrelParameters",
// "tovrelVersion", "tovrelEditor", "tovrelFactoryPresets"), and once the page
// has sent "pageReady" it tells the page the current preset ("presetState"),
// the active compare slot ("compareState") and the tempo division the engine
// plays with the tempo and whether the host gives one ("syncedRate"), and
// again whenever one changes.
//
// Tests reach the helpers through window.__fakeJuce. window.__fakeJuceOptions
// must be set before this script runs: { parameters: [descriptions] } are the
// parameters as the build's table describes them and { factoryPresets: [{ name,
// parameters: { id: normalised } }] } the factory presets as the build lists
// them (the harness reads both), and optionally { holdMessages: true } keeps
// every message to the page until released, { unansweredParameters: [ids] }
// leaves those controls without their initial update, { initialValues:
// { id: plain } } starts parameters away from their defaults, and { editor:
// { ... } } changes the editor's settings for the page.
(() => {
  const options = window.__fakeJuceOptions ?? {};
  if (!Array.isArray(options.parameters)) throw new Error("the fake plug-in needs its parameter descriptions");
  if (!Array.isArray(options.factoryPresets)) throw new Error("the fake plug-in needs the factory presets");

  // The relay each kind of parameter has behind JUCE's front end.
  const RELAYS = { float: "slider", choice: "comboBox", switch: "toggle" };
  const EVENT_PREFIX = { slider: "__juce__slider", comboBox: "__juce__comboBox", toggle: "__juce__toggle" };
  const NATIVE_FUNCTIONS = [
    "savePreset", "savePresetWithDialog", "loadPreset", "loadPresetFromFile", "getPresetList",
    "getCurrentPreset", "selectNextPreset", "selectPreviousPreset", "deletePreset", "renamePreset",
    "isFactoryPreset", "setEditorScale", "getCompareState", "selectCompareSlot", "copyCompareSlot",
    "keepCurrentPreset", "restoreKeptPreset",
  ];
  // The editor's settings for the page, as the editor sends them; a test may
  // give others ({ editor: { maximumScale, nativeFunctions, ... } }).
  const EDITOR = {
    designWidth: 600, designHeight: 480, minimumScale: 0.75, maximumScale: 2, nativeFunctions: [...NATIVE_FUNCTIONS],
    ...options.editor,
  };
  const DEFAULT_TEMPO = 120;

  const f32 = Math.fround;
  const clamp = (v, low, high) => Math.min(high, Math.max(low, v));

  // JUCE's approximatelyEqual for floats: a relative tolerance of one epsilon.
  const approximatelyEqual = (a, b) =>
    Math.abs(a - b) <= Math.max(1.1754943508222875e-38, 1.1920929e-7 * Math.max(Math.abs(a), Math.abs(b)));

  // Parameter ranges as JUCE's NormalisableRange maps them: plain values snap
  // to start + a whole number of intervals, and a skew bends the travel. A
  // choice spans its indexes, a switch 0 to 1.
  function snap(range, v) {
    const snapped = range.interval > 0 ? range.start + range.interval * Math.floor((v - range.start) / range.interval + 0.5) : v;
    return f32(clamp(snapped, range.start, range.end));
  }

  function toNormalised(range, plain) {
    const proportion = (snap(range, plain) - range.start) / (range.end - range.start);
    return f32(range.skew !== 1 && proportion > 0 ? Math.exp(Math.log(proportion) * range.skew) : proportion);
  }

  function fromNormalised(range, normalised) {
    let proportion = clamp(normalised, 0, 1);
    if (range.skew !== 1 && proportion > 0) proportion = Math.exp(Math.log(proportion) / range.skew);
    return snap(range, range.start + (range.end - range.start) * proportion);
  }

  const parameters = new Map(
    options.parameters.map((description, index) => {
      const relay = RELAYS[description.kind];
      const range = { start: description.start, end: description.end, interval: description.step, skew: description.skew };
      const plain = snap(range, options.initialValues?.[description.id] ?? description.defaultValue);
      return [description.id, { ...description, relay, index, range, plain, relayValue: 0, eventId: EVENT_PREFIX[relay] + description.id }];
    }),
  );

  const idsWithRelay = (relay) => [...parameters.values()].filter((p) => p.relay === relay).map((p) => p.id);

  // ---- transport --------------------------------------------------------

  const listeners = new Map();
  let nextListenerId = 0;
  let pendingDeliveries = 0;

  // Every message is delivered in a later task; tests wait until none is left.
  function later(deliver) {
    pendingDeliveries++;
    setTimeout(() => {
      pendingDeliveries--;
      deliver();
    }, 0);
  }
  const sentEvents = [];
  const heldEmissions = [];
  let holdingEchoes = options.holdMessages === true;

  const backend = {
    addEventListener(eventId, fn) {
      if (!listeners.has(eventId)) listeners.set(eventId, new Map());
      const id = nextListenerId++;
      listeners.get(eventId).set(id, fn);
      return [eventId, id];
    },
    removeEventListener([eventId, id]) {
      listeners.get(eventId)?.delete(id);
    },
    // Page to plug-in: the real view posts a message that the plug-in handles later.
    emitEvent(eventId, object) {
      const payload = object === undefined ? undefined : JSON.parse(JSON.stringify(object));
      sentEvents.push({ eventId, payload });
      later(() => handlePageEvent(eventId, payload));
    },
    // Plug-in to page: the real plug-in evaluates this call with a JSON text.
    emitByBackend(eventId, objectText) {
      const object = JSON.parse(objectText);
      for (const fn of [...(listeners.get(eventId)?.values() ?? [])]) fn(object);
    },
  };

  function emitToPage(eventId, payload) {
    const send = () => backend.emitByBackend(eventId, JSON.stringify(payload));
    if (holdingEchoes) heldEmissions.push(send);
    else later(send);
  }

  window.__JUCE__ = {
    postMessage() {},
    initialisationData: {
      __juce__platform: ["linux"],
      __juce__functions: [...NATIVE_FUNCTIONS],
      __juce__registeredGlobalEventIds: [...[...parameters.values()].map((p) => p.eventId), "__juce__invoke"],
      __juce__sliders: idsWithRelay("slider"),
      __juce__toggles: idsWithRelay("toggle"),
      __juce__comboBoxes: idsWithRelay("comboBox"),
      tovrelVersion: ["1.5.2"],
      tovrelParameters: options.parameters.map((description) => structuredClone(description)),
      tovrelEditor: [structuredClone(EDITOR)],
      tovrelFactoryPresets: [options.factoryPresets.map((preset) => preset.name)],
    },
    backend,
  };

  // ---- parameters behind their attachments ---------------------------------

  function normalisedOf(p) {
    return toNormalised(p.range, p.plain);
  }

  // What the attachment sends when the parameter changed.
  function sendValue(p) {
    let value;
    if (p.relay === "slider") value = p.plain;
    else if (p.relay === "comboBox") value = normalisedOf(p);
    else value = p.plain >= 0.5;
    if (p.relay === "slider") p.relayValue = value;
    emitToPage(p.eventId, { eventType: "valueChanged", value });
  }

  function sendProperties(p) {
    const properties = { eventType: "propertiesChanged" };
    if (p.relay === "slider") {
      Object.assign(properties, {
        start: p.start, end: p.end, skew: p.skew, name: p.name, label: p.unit,
        numSteps: Math.trunc((p.end - p.start) / p.step) + 1, interval: p.step, parameterIndex: p.index,
      });
    } else if (p.relay === "comboBox") {
      Object.assign(properties, { name: p.name, parameterIndex: p.index, choices: [...p.choices] });
    } else {
      Object.assign(properties, { name: p.name, parameterIndex: p.index });
    }
    emitToPage(p.eventId, properties);
  }

  // setValueNotifyingHost: store, then tell every listener (the attachment echoes).
  function setParameterNormalised(p, normalised) {
    p.plain = fromNormalised(p.range, normalised);
    sendValue(p);
    tellEditorNews();
  }

  // A change from the page reaches the parameter only when it differs.
  function acceptFromPage(p, plainCandidate) {
    const normalised = toNormalised(p.range, plainCandidate);
    if (!approximatelyEqual(normalisedOf(p), normalised)) setParameterNormalised(p, normalised);
  }

  function handleControlEvent(p, event) {
    switch (event?.eventType) {
      case "requestInitialUpdate":
        if (options.unansweredParameters?.includes(p.id)) break;
        sendProperties(p);
        sendValue(p);
        break;
      case "valueChanged":
        if (p.relay === "slider" && typeof event.value === "number") {
          const previous = p.relayValue;
          p.relayValue = event.value;
          if (!approximatelyEqual(previous, event.value)) acceptFromPage(p, event.value);
        } else if (p.relay === "comboBox" && typeof event.value === "number") {
          acceptFromPage(p, fromNormalised(p.range, event.value));
        } else if (p.relay === "toggle" && typeof event.value === "boolean") {
          acceptFromPage(p, event.value ? 1 : 0);
        }
        break;
      default:
        break; // drag gestures only matter to the host's automation recording
    }
  }

  const parametersByEventId = new Map([...parameters.values()].map((p) => [p.eventId, p]));

  function handlePageEvent(eventId, payload) {
    if (eventId === "__juce__invoke") {
      invokeNative(payload);
      return;
    }
    if (eventId === "pageReady") {
      editor.pageReady = true;
      tellEditorNews();
      return;
    }
    const p = parametersByEventId.get(eventId);
    if (p) handleControlEvent(p, payload);
  }

  // ---- what the editor tells the page on its own ---------------------------

  const editor = {
    pageReady: false, tempo: DEFAULT_TEMPO, hostTempoKnown: true, lastPresetState: null, lastCompareState: null, lastSyncedRate: null,
  };
  const compare = { active: "A", stored: null };

  // The engine's choice of division for a rate and tempo, in single precision
  // as the engine computes it; a tie keeps the faster division.
  function syncedDivisionName(rateHz, bpm) {
    const beatsPerSecond = bpm / 60;
    const divisions = [
      ["1/16", f32(4 * beatsPerSecond)],
      ["1/8T", f32(beatsPerSecond / f32(0.333))],
      ["1/8", f32(2 * beatsPerSecond)],
      ["1/4", f32(beatsPerSecond)],
      ["1/2", f32(0.5 * beatsPerSecond)],
      ["1 bar", f32(0.25 * beatsPerSecond)],
    ];
    let [chosen, chosenRate] = divisions[0];
    let smallestDistance = f32(Math.abs(f32(rateHz) - chosenRate));
    for (const [name, rate] of divisions) {
      const distance = f32(Math.abs(f32(rateHz) - rate));
      if (distance < smallestDistance) {
        smallestDistance = distance;
        chosen = name;
      }
    }
    return chosen;
  }

  // Sent after "pageReady", then only when it changes.
  function tellOnChange(eventId, lastKey, payload) {
    if (!editor.pageReady) return;
    const text = JSON.stringify(payload);
    if (text === editor[lastKey]) return;
    editor[lastKey] = text;
    emitToPage(eventId, payload);
  }

  function tellEditorNews() {
    tellOnChange("presetState", "lastPresetState", { name: store.current, modified: isModified() });
    tellOnChange("compareState", "lastCompareState", { active: compare.active });
    tellOnChange("syncedRate", "lastSyncedRate", {
      name: syncedDivisionName(parameters.get("wobble_rate").plain, editor.tempo),
      bpm: editor.tempo,
      hostTempoKnown: editor.hostTempoKnown,
    });
  }

  // ---- native functions ----------------------------------------------------

  const nativeFunctions = new Map();

  function invokeNative({ name, params, resultId }) {
    const fn = nativeFunctions.get(name);
    if (!fn) return;
    Promise.resolve(fn(Array.isArray(params) ? params : [])).then((result) =>
      emitToPage("__juce__complete", { promiseId: resultId, result }),
    );
  }

  // ---- the preset store ---------------------------------------------------

  // A preset holds every parameter's normalised value, as a preset file does.
  const currentValues = () => new Map([...parameters.values()].map((p) => [p.id, normalisedOf(p)]));

  // Applies a preset's values as the store does: only the parameters it changes move.
  function applyValues(values) {
    for (const p of parameters.values()) {
      const normalised = values.get(p.id);
      if (normalised !== undefined && !approximatelyEqual(normalisedOf(p), f32(normalised))) setParameterNormalised(p, normalised);
    }
  }

  const factoryPresets = new Map(
    options.factoryPresets.map(({ name, parameters: values }) => [name, new Map(Object.entries(values))]),
  );

  const store = {
    userPresets: new Map(),
    current: "Default",
    loadedValues: new Map(),
    openDialog: null,
    // The reason every write fails with (a full disk, a folder without
    // permission), or null while writes succeed.
    writeError: null,
  };

  // A preset counts as modified once a parameter differs from its value when
  // the preset was loaded or saved.
  function markLoaded() {
    store.loadedValues = new Map([...parameters.values()].map((p) => [p.id, p.plain]));
    tellEditorNews();
  }

  function isModified() {
    return [...parameters.values()].some((p) => p.plain !== store.loadedValues.get(p.id));
  }

  markLoaded();

  const MAX_NAME_CHARACTERS = 100;
  const MAX_NAME_BYTES = 250;
  const ILLEGAL_CHARACTERS = /[\\/:*?"<>|\u0000-\u001f\u007f]/;

  const factoryNameLike = (name) => [...factoryPresets.keys()].find((f) => f.toLowerCase() === name.toLowerCase());
  const isFactory = (name) => factoryPresets.has(name);

  // The store's word on a name it is asked to write, or "" for a good one.
  function nameError(name) {
    if (name.trim() === "") return "the name is empty";
    if ([...name].length > MAX_NAME_CHARACTERS) return `the name is too long (at most ${MAX_NAME_CHARACTERS} characters)`;
    if (new TextEncoder().encode(name).length > MAX_NAME_BYTES) return `the name is too long for a file name (at most ${MAX_NAME_BYTES} bytes of UTF-8)`;
    if (ILLEGAL_CHARACTERS.test(name)) return 'a preset name cannot contain / \\ : * ? " < > | or control characters';
    if (name === "." || name === "..") return `"${name}" cannot be a preset's name`;
    const factoryName = factoryNameLike(name);
    if (factoryName !== undefined) return `"${factoryName}" is a factory preset`;
    return "";
  }

  const baseName = (filePath) => filePath.split(/[\\/]/).pop().replace(/\.[^.]*$/, "");
  const answer = (success, name, error = "") => ({ success, name: success ? name : "", error });

  function presetList() {
    const names = [...factoryPresets.keys()];
    for (const name of store.userPresets.keys()) if (!names.includes(name)) names.push(name);
    const key = (s) => s.toLowerCase();
    return names.sort((a, b) => (key(a) < key(b) ? -1 : key(a) > key(b) ? 1 : 0));
  }

  function savePreset(name) {
    const error = nameError(name) || store.writeError;
    if (error) return answer(false, name, error);
    store.userPresets.set(name, currentValues());
    store.current = name;
    markLoaded();
    return answer(true, name);
  }

  function loadPreset(name) {
    const values = factoryPresets.get(name) ?? store.userPresets.get(name);
    if (values === undefined) return answer(false, name, "no preset of that name");
    applyValues(values);
    store.current = name;
    markLoaded();
    return answer(true, name);
  }

  function deletePreset(name) {
    if (isFactory(name)) return { success: false, error: `"${name}" is a factory preset, which cannot be deleted` };
    if (!store.userPresets.has(name)) return { success: false, error: `there is no user preset named "${name}"` };
    if (store.writeError) return { success: false, error: store.writeError };
    store.userPresets.delete(name);
    if (store.current === name) {
      store.current = "Default";
      markLoaded();
    }
    return { success: true, error: "" };
  }

  function renamePreset(oldName, newName) {
    if (factoryNameLike(oldName) !== undefined) return answer(false, newName, `"${oldName}" is a factory preset, which cannot be renamed`);
    if (!store.userPresets.has(oldName)) return answer(false, newName, `there is no user preset named "${oldName}"`);
    const error = nameError(newName) || (store.userPresets.has(newName) ? `a preset named "${newName}" already exists` : "") || store.writeError;
    if (error) return answer(false, newName, error);
    const values = store.userPresets.get(oldName);
    store.userPresets.delete(oldName);
    store.userPresets.set(newName, values);
    if (store.current === oldName) {
      store.current = newName;
      tellEditorNews();
    }
    return answer(true, newName);
  }

  function neighbour(step) {
    const list = presetList();
    if (list.length === 0) return store.current;
    const i = list.indexOf(store.current);
    return i < 0 ? list[0] : list[(i + step + list.length) % list.length];
  }

  // A dialog stays open until the test answers it as the user would. A new
  // dialog replaces an open one, whose call is then never answered.
  function openDialog(kind, onClose) {
    return new Promise((resolve) => {
      store.openDialog = { kind, close: (choice) => resolve(onClose(choice)) };
    });
  }

  const withName = (fn, failed) => (params) => (params.length === 0 ? failed : fn(String(params[0])));

  const storeFunctions = {
    savePreset: withName(savePreset, answer(false, "", "the name is empty")),
    loadPreset: withName(loadPreset, answer(false, "", "no preset of that name")),
    deletePreset: withName(deletePreset, { success: false, error: "the name is empty" }),
    renamePreset: (params) =>
      params.length < 2 ? answer(false, "", "no name to rename to") : renamePreset(String(params[0]), String(params[1])),
    isFactoryPreset: withName(isFactory, false),
    getPresetList: () => presetList(),
    getCurrentPreset: () => store.current,
    selectNextPreset: () => neighbour(1),
    selectPreviousPreset: () => neighbour(-1),
    // The save dialog's choice is a file path, or null when cancelled.
    savePresetWithDialog: () =>
      openDialog("save", (filePath) => (filePath == null ? answer(false, "") : savePreset(baseName(filePath)))),
    // The open dialog's choice is { path, content } (content absent for a
    // file that cannot be read), or null when cancelled. A chosen file that
    // does not load comes back with the reason.
    loadPresetFromFile: () =>
      openDialog("load", (file) => {
        if (file == null) return answer(false, "");
        if (typeof file.content !== "string") return answer(false, "", "could not read the file");
        let parsed;
        try {
          parsed = JSON.parse(file.content);
        } catch {
          parsed = null;
        }
        if (parsed === null || typeof parsed !== "object" || Array.isArray(parsed)) {
          return answer(false, "", "not a Tovrel preset");
        }
        applyValues(new Map(Object.entries(parsed.parameters ?? {})));
        store.current = baseName(file.path);
        markLoaded();
        return answer(true, store.current);
      }),
  };

  for (const [name, fn] of Object.entries(storeFunctions)) nativeFunctions.set(name, fn);

  // ---- the two compare slots ---------------------------------------------------

  // The slot not in use holds the settings it had when it was left: the
  // parameters, the preset's name and what counts as unmodified. Both start
  // as the settings the plug-in had when the editor opened.

  const settings = () => ({ values: currentValues(), preset: store.current, loadedValues: new Map(store.loadedValues) });
  const otherSlot = (slot) => (slot === "A" ? "B" : "A");
  const compareAnswer = () => ({ active: compare.active });

  function selectCompareSlot(slot) {
    if ((slot !== "A" && slot !== "B") || slot === compare.active) return compareAnswer();
    const leaving = settings();
    const { values, preset, loadedValues } = compare.stored;
    applyValues(values);
    store.current = preset;
    store.loadedValues = new Map(loadedValues);
    compare.stored = leaving;
    compare.active = slot;
    tellEditorNews();
    return compareAnswer();
  }

  function copyCompareSlot() {
    compare.stored = settings();
    return compareAnswer();
  }

  compare.stored = settings();
  nativeFunctions.set("getCompareState", () => compareAnswer());

  // Presets kept for the page's undo of a load: the name and what counts as unmodified.
  const keptPresets = [];
  nativeFunctions.set("keepCurrentPreset", () => keptPresets.push({ preset: store.current, loadedValues: new Map(store.loadedValues) }) - 1);
  nativeFunctions.set("restoreKeptPreset", (params) => {
    const kept = keptPresets[Number(params[0])];
    if (kept === undefined) return false;
    store.current = kept.preset;
    store.loadedValues = new Map(kept.loadedValues);
    tellEditorNews();
    return true;
  });
  nativeFunctions.set("selectCompareSlot", (params) => selectCompareSlot(String(params[0])));
  nativeFunctions.set("copyCompareSlot", () => copyCompareSlot());

  // The editor's size, as a proportion of its design size, which the page's corner grip asks for.
  editor.scaleRequests = [];
  nativeFunctions.set("setEditorScale", (params) => {
    const scale = Math.min(EDITOR.maximumScale, Math.max(EDITOR.minimumScale, Number(params[0])));
    editor.scaleRequests.push(scale);
    return scale;
  });

  // ---- helpers for tests ----------------------------------------------------

  function parameter(id) {
    const p = parameters.get(id);
    if (!p) throw new Error(`unknown parameter ${id}`);
    return p;
  }

  window.__fakeJuce = {
    // Every event the page sent, in order: { eventId, payload }.
    sentEvents: () => JSON.parse(JSON.stringify(sentEvents)),
    clearSentEvents: () => {
      sentEvents.length = 0;
    },
    // The host or automation sets a plain value (a choice index, a switch as 0/1 or boolean).
    setParameter: (id, plain) => {
      const p = parameter(id);
      setParameterNormalised(p, toNormalised(p.range, Number(plain)));
    },
    setParameterNormalised: (id, normalised) => setParameterNormalised(parameter(id), normalised),
    // A raw value event, for positions between the parameter's legal values.
    pushRawValue: (id, value) => {
      const p = parameter(id);
      if (p.relay === "slider") p.relayValue = value;
      emitToPage(p.eventId, { eventType: "valueChanged", value });
    },
    parameterValue: (id) => parameter(id).plain,
    // The sizes the page has asked the editor for.
    scaleRequests: () => [...editor.scaleRequests],
    // The host's tempo, which the synced rate's division follows; null for a
    // host that gives none, when the editor's tempo is assumed.
    setTempo: (bpm) => {
      editor.hostTempoKnown = bpm !== null;
      editor.tempo = bpm ?? DEFAULT_TEMPO;
      tellEditorNews();
    },
    // The host restores a saved session: plain values, the preset name and
    // the active compare slot (the other slot then holds the same settings).
    restoreSession: ({ preset, values = {}, compareSlot = compare.active }) => {
      for (const [id, plain] of Object.entries(values)) {
        const p = parameter(id);
        p.plain = snap(p.range, Number(plain));
        sendValue(p);
      }
      store.current = preset;
      compare.active = compareSlot;
      markLoaded();
      compare.stored = settings();
    },
    compareSlot: () => compare.active,
    // Every message to the page waits until released.
    holdEchoes: () => {
      holdingEchoes = true;
    },
    releaseEchoes: () => {
      holdingEchoes = false;
      for (const send of heldEmissions.splice(0)) later(send);
    },
    // Resolves once no message is on its way in either direction, twice in a
    // row, so that answers which trigger further calls are waited for too.
    whenIdle: async () => {
      for (let quietTurns = 0; quietTurns < 2; ) {
        await new Promise((resolve) => setTimeout(resolve, 0));
        quietTurns = pendingDeliveries === 0 ? quietTurns + 1 : 0;
      }
    },
    // fn(params) answers with a value or a promise of one.
    setNativeFunction: (name, fn) => nativeFunctions.set(name, fn),
    nativeFunction: (name) => nativeFunctions.get(name),
    presets: {
      list: () => presetList(),
      current: () => store.current,
      // A user preset saved elsewhere (another instance), with plain values
      // where given and the current values for the rest.
      addUserPreset: (name, values = {}) => {
        const preset = currentValues();
        for (const [id, plain] of Object.entries(values)) preset.set(id, toNormalised(parameter(id).range, Number(plain)));
        store.userPresets.set(name, preset);
      },
      // Every later write fails with this reason (null: writes succeed again).
      failWrites: (reason) => {
        store.writeError = reason;
      },
      openDialogKind: () => store.openDialog?.kind ?? null,
      answerDialog: (choice) => {
        const dialog = store.openDialog;
        if (!dialog) throw new Error("no dialog is open");
        store.openDialog = null;
        dialog.close(choice);
      },
    },
  };
})();
