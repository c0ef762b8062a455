// JUCE's front-end library imports this first. Outside the plug-in's web view
// there is no native bridge, so say so once instead of failing silently.
if (typeof window.__JUCE__ === "undefined") {
  console.warn("JUCE native interop not available - running in standalone browser mode");
}
