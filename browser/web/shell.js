// The demo page: loads the engine and the tables the build made, sets up the plug-in's side
// (plugin.js) and the sound (audio.js), then opens the editor page in its frame, where
// bridge.js connects it to them.

import { TovrelEngine } from "./engine.js";
import { BrowserPlugin } from "./plugin.js";
import { UserPresetStore } from "./preset-store.js";
import { DemoAudio } from "./audio.js";
import { bindTransport } from "./transport.js";

const DESIGN = { width: 600, height: 480 };

async function fetched(url, as) {
  const response = await fetch(url);
  if (!response.ok) throw new Error(`${url} is missing (${response.status})`);
  return response[as]();
}

// The page's storage, unless the browser keeps none for it (or refuses to say).
function pageStorage() {
  try {
    return window.localStorage;
  } catch {
    return null;
  }
}

let loaded;
try {
  loaded = await Promise.all([
    fetched("demo/tovrel.wasm", "arrayBuffer").then((bytes) => WebAssembly.compile(bytes)),
    fetched("demo/parameters.json", "json"),
    fetched("demo/factory-presets.json", "json"),
  ]);
} catch (error) {
  const status = document.getElementById("status");
  status.textContent = `The demo could not start: ${error.message}. It needs a browser with WebAssembly SIMD.`;
  status.classList.add("error");
  throw error;
}
const [module, descriptions, factoryPresets] = loaded;

const engine = TovrelEngine.fromModule(module);
const plugin = new BrowserPlugin({ engine, descriptions, factoryPresets, userPresets: new UserPresetStore(pageStorage()) });
const audio = new DemoAudio({ module, engine, plugin });

// The editor's window: its scale is the frame's size, which the page's corner grip asks for.
const frame = document.getElementById("editor");
let scale = 1;

function setEditorScale(newScale) {
  scale = newScale;
  frame.width = String(Math.round(DESIGN.width * scale));
  frame.height = String(Math.round(DESIGN.height * scale));
}

// As large as the window has room for, from 75 % up to 150 %.
const room = Math.min((window.innerWidth - 32) / DESIGN.width, (window.innerHeight - 230) / DESIGN.height);
setEditorScale(Math.min(1.5, Math.max(0.75, Math.floor(room * 20) / 20)));

window.tovrelDemo = { plugin, audio, engine, module, version: engine.version(), setEditorScale, editorScale: () => scale };
bindTransport({ audio, plugin, engine });
frame.src = "editor.html";
