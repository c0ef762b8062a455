// What the page tells the editor as it starts: it is ready once every control
// holds its first value and its own serif has loaded, so that no text shows
// in another font and then moves, or after a short wait should either never
// come; the editor shows it only then.

import { versionText } from "./editor-data.js";

const PAGE_READY_FALLBACK_MS = 1500;
const PAGE_FONT_FACES = ['400 16px "Tovrel Serif"', '700 16px "Tovrel Serif"'];

export function announceWhenReady(parameters, backend) {
  let sent = false;
  const fallback = setTimeout(send, PAGE_READY_FALLBACK_MS);
  const fontsLoaded = Promise.all(PAGE_FONT_FACES.map((face) => document.fonts.load(face))).catch(() => {});

  function send() {
    if (sent) return;
    sent = true;
    clearTimeout(fallback);
    // Reading the layout applies the first values' styles before transitions return.
    document.documentElement.getBoundingClientRect();
    document.documentElement.classList.remove("starting");
    backend.emitEvent("pageReady", {});
  }

  for (const parameter of parameters.values()) {
    parameter.onChange(() => {
      if ([...parameters.values()].every((p) => p.hasValue())) fontsLoaded.then(send);
    });
  }
}

// The build's version, as the editor reports it.
export function showVersion(initialisationData) {
  const version = versionText(initialisationData);
  if (version) document.getElementById("versionLabel").textContent = `v${version}`;
}
