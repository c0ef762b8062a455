// Served as /js/juce/index.js, where the page imports JUCE's front end from: in the demo the
// backend the plug-in's web view injects comes from the demo page first, then JUCE's own
// script (juce-index.js, unchanged) runs on it.

import "/demo/editor-backend.js";
export * from "./juce-index.js";
