// What JUCE's web view gives the editor page in the plug-in, given by the demo instead:
// window.__JUCE__ with its backend (events both ways, each delivered in a later task as the
// real bridge does), the initialisation data the editor sends, the relays behind the
// parameters' controls (they behave as JUCE's parameter attachments do), the editor's native
// functions over the demo's presets, and the events the editor sends once the page is ready
// ("presetState", "compareState", "syncedRate").

const LARGEST_PRESET_FILE = 1024 * 1024;

const RELAYS = { float: "slider", choice: "comboBox", switch: "toggle" };
const EVENT_PREFIX = { slider: "__juce__slider", comboBox: "__juce__comboBox", toggle: "__juce__toggle" };

// JUCE's approximatelyEqual for floats: within one epsilon, relatively.
const approximatelyEqual = (a, b) =>
  Math.abs(a - b) <= Math.max(1.1754943508222875e-38, 1.1920929e-7 * Math.max(Math.abs(a), Math.abs(b)));

const baseName = (fileName) => fileName.replace(/\.[^.]*$/, "");

export class JuceBridge {
  // `demo` is the demo page's { plugin, version, setEditorScale }; `frame` the editor's window.
  constructor(demo, frame) {
    this.plugin = demo.plugin;
    this.demo = demo;
    this.frame = frame;
    this.listeners = new Map();
    this.nextListenerId = 0;
    this.pageReady = false;
    this.lastSent = new Map();

    this.parameters = this.plugin.descriptions.map((description, index) => {
      const relay = RELAYS[description.kind];
      return { description, index, relay, eventId: EVENT_PREFIX[relay] + description.id, relayValue: 0 };
    });
    this.byEventId = new Map(this.parameters.map((p) => [p.eventId, p]));

    const editorSize = this.plugin.engine.editorSize();
    this.nativeFunctions = new Map(Object.entries(this.presetFunctions()));
    this.nativeFunctions.set("setEditorScale", ([scale]) => {
      const limited = Math.min(editorSize.maximumScale, Math.max(editorSize.minimumScale, Number(scale)));
      if (Number.isFinite(limited)) demo.setEditorScale(limited);
      return demo.editorScale();
    });

    this.plugin.onParameterChange((index) => this.sendValue(this.parameters[index]));
    this.plugin.onStateChange(() => this.tellNews());

    const backend = {
      addEventListener: (eventId, fn) => this.addListener(eventId, fn),
      removeEventListener: ([eventId, id]) => this.listeners.get(eventId)?.delete(id),
      emitEvent: (eventId, object) => {
        const payload = object === undefined ? undefined : JSON.parse(JSON.stringify(object));
        this.later(() => this.fromPage(eventId, payload));
      },
      emitByBackend: (eventId, objectText) => this.deliver(eventId, JSON.parse(objectText)),
    };

    const withRelay = (relay) => this.parameters.filter((p) => p.relay === relay).map((p) => p.description.id);
    const nativeNames = [...this.nativeFunctions.keys()];
    this.juce = {
      postMessage() {},
      backend,
      initialisationData: {
        __juce__platform: [],
        __juce__functions: nativeNames,
        __juce__registeredGlobalEventIds: [...this.parameters.map((p) => p.eventId), "__juce__invoke"],
        __juce__sliders: withRelay("slider"),
        __juce__toggles: withRelay("toggle"),
        __juce__comboBoxes: withRelay("comboBox"),
        tovrelVersion: [demo.version],
        tovrelParameters: this.plugin.descriptions.map((description) => structuredClone(description)),
        tovrelEditor: [{ ...editorSize, nativeFunctions: nativeNames }],
        tovrelFactoryPresets: [[...this.plugin.factoryNames()].sort()],
      },
    };
  }

  // ---- events ------------------------------------------------------------------------------

  addListener(eventId, fn) {
    if (!this.listeners.has(eventId)) this.listeners.set(eventId, new Map());
    const id = this.nextListenerId++;
    this.listeners.get(eventId).set(id, fn);
    return [eventId, id];
  }

  later(fn) {
    this.frame.setTimeout(fn, 0);
  }

  deliver(eventId, payload) {
    for (const fn of [...(this.listeners.get(eventId)?.values() ?? [])]) fn(payload);
  }

  toPage(eventId, payload) {
    const text = JSON.stringify(payload);
    this.later(() => this.deliver(eventId, JSON.parse(text)));
  }

  fromPage(eventId, payload) {
    if (eventId === "__juce__invoke") {
      this.invoke(payload);
    } else if (eventId === "pageReady") {
      this.pageReady = true;
      this.tellNews();
    } else {
      const parameter = this.byEventId.get(eventId);
      if (parameter) this.controlEvent(parameter, payload);
    }
  }

  // What the editor tells a ready page, each when it changes.
  tellNews() {
    if (!this.pageReady) return;
    const plugin = this.plugin;
    const news = {
      presetState: { name: plugin.preset.name, modified: plugin.isModified() },
      compareState: { active: plugin.compare.active },
      syncedRate: plugin.syncedRate(),
    };
    for (const [eventId, payload] of Object.entries(news)) {
      const text = JSON.stringify(payload);
      if (this.lastSent.get(eventId) === text) continue;
      this.lastSent.set(eventId, text);
      this.toPage(eventId, payload);
    }
  }

  // ---- the parameters behind their relays ---------------------------------------------------

  // What the attachment sends when its parameter has changed.
  sendValue(p) {
    const plain = this.plugin.plain(p.index);
    let value;
    if (p.relay === "slider") value = p.relayValue = plain;
    else if (p.relay === "comboBox") value = this.plugin.normalised(p.index);
    else value = plain >= 0.5;
    this.toPage(p.eventId, { eventType: "valueChanged", value });
  }

  sendProperties(p) {
    const d = p.description;
    const properties = { eventType: "propertiesChanged", name: d.name, parameterIndex: p.index };
    if (p.relay === "slider") {
      Object.assign(properties, {
        start: d.start, end: d.end, skew: d.skew, label: d.unit, numSteps: Math.trunc((d.end - d.start) / d.step) + 1, interval: d.step,
      });
    } else if (p.relay === "comboBox") {
      properties.choices = [...d.choices];
    }
    this.toPage(p.eventId, properties);
  }

  // A value from the page reaches the parameter only when it differs from what it holds.
  accept(p, normalised) {
    if (!approximatelyEqual(this.plugin.normalised(p.index), normalised)) this.plugin.setNormalised(p.index, normalised);
  }

  controlEvent(p, event) {
    const engine = this.plugin.engine;
    if (event?.eventType === "requestInitialUpdate") {
      this.sendProperties(p);
      this.sendValue(p);
    } else if (event?.eventType === "valueChanged") {
      if (p.relay === "slider" && typeof event.value === "number") {
        const previous = p.relayValue;
        p.relayValue = event.value;
        if (!approximatelyEqual(previous, event.value)) this.accept(p, engine.normalisedFromPlain(p.index, event.value));
      } else if (p.relay === "comboBox" && typeof event.value === "number") {
        this.accept(p, engine.normalisedFromPlain(p.index, engine.plainFromNormalised(p.index, event.value)));
      } else if (p.relay === "toggle" && typeof event.value === "boolean") {
        this.accept(p, event.value ? 1 : 0);
      }
    }
  }

  // ---- native functions -------------------------------------------------------------------

  invoke({ name, params, resultId } = {}) {
    const fn = this.nativeFunctions.get(name);
    if (!fn) return;
    Promise.resolve(fn(Array.isArray(params) ? params : [])).then((result) =>
      this.toPage("__juce__complete", { promiseId: resultId, result }),
    );
  }

  presetFunctions() {
    const plugin = this.plugin;
    const named = (params) => (params.length === 0 ? "" : String(params[0]));
    return {
      savePreset: (params) => plugin.savePreset(named(params)),
      loadPreset: (params) => plugin.loadPreset(named(params)),
      loadPresetFromFile: () => this.loadPresetFromFile(),
      getPresetList: () => plugin.presetList(),
      getCurrentPreset: () => plugin.preset.name,
      selectNextPreset: () => plugin.neighbourPreset(1),
      selectPreviousPreset: () => plugin.neighbourPreset(-1),
      deletePreset: (params) => plugin.deletePreset(named(params)),
      renamePreset: (params) =>
        params.length < 2 ? { success: false, name: "", error: "no name to rename to" } : plugin.renamePreset(String(params[0]), String(params[1])),
      isFactoryPreset: (params) => plugin.isFactoryPreset(named(params)),
      getCompareState: () => ({ active: plugin.compare.active }),
      selectCompareSlot: (params) => plugin.selectCompareSlot(named(params)),
      copyCompareSlot: () => plugin.copyCompareSlot(),
      keepCurrentPreset: () => plugin.keepCurrentPreset(),
      restoreKeptPreset: (params) => plugin.restoreKeptPreset(Number(params[0])),
    };
  }

  // The browser's file chooser in place of the plug-in's open dialog. A cancelled chooser is
  // no success and needs no reason; a new one replaces one still open, which never answers.
  loadPresetFromFile() {
    const chooser = this.frame.document.createElement("input");
    chooser.type = "file";
    chooser.accept = ".json,application/json";
    this.openChooser = chooser;
    return new Promise((resolve) => {
      const answer = (result) => {
        if (this.openChooser === chooser) resolve(result);
      };
      chooser.addEventListener("cancel", () => answer({ success: false, name: "", error: "" }));
      chooser.addEventListener("change", async () => {
        const file = chooser.files?.[0];
        if (!file) return answer({ success: false, name: "", error: "" });
        if (file.size > LARGEST_PRESET_FILE) return answer({ success: false, name: "", error: "not a Tovrel preset (far too large for one)" });
        let text;
        try {
          text = await file.text();
        } catch {
          return answer({ success: false, name: "", error: "could not read the file" });
        }
        answer(this.plugin.loadPresetText(text, baseName(file.name)));
      });
      chooser.click();
    });
  }
}
