// Loaded first in the editor's frame (by /js/juce/index.js, before JUCE's own front end):
// gives the page the backend the plug-in's web view would, connected to the demo page that
// holds the frame.

import { JuceBridge } from "./bridge.js";

const demo = window.parent !== window ? window.parent.tovrelDemo : undefined;
if (demo === undefined) {
  throw new Error("The editor runs inside the demo page: open the folder's index.html instead.");
}
window.__JUCE__ = new JuceBridge(demo, window).juce;
