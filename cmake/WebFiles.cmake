# Every file the editor's page is served, by its URL path under web/. The build compiles them
# in and generates the editor's resource table from this list, so serving a new file means
# adding it here and nowhere else. JUCE's front-end script for the relays comes from the JUCE
# tree being built against, unchanged, at /js/juce/index.js.
set(TOVREL_WEB_FILES
    index.html
    js/juce/check_native_interop.js
    modules/controls.js
    modules/factory-presets.js
    modules/fit.js
    modules/keyboard-focus.js
    modules/knobs.js
    modules/parameters.js
    modules/preset-bar.js
    modules/preset-manager.js
    modules/save-dialog.js
    modules/slider-control.js
    modules/start-up.js
    modules/synced-rate.js
    modules/value-text.js
    assets/paper1.jpg
    assets/slug.png)
