# Every file the editor's page is served, by its URL path under web/. The build compiles them
# in and generates the editor's resource table from this list, so serving a new file means
# adding it here and nowhere else. JUCE's front-end script for the relays comes from the JUCE
# tree being built against, unchanged, at /js/juce/index.js. The page's web fonts are made
# at build time and listed in cmake/WebFonts.cmake.
set(TOVREL_WEB_FILES
    index.html
    styles/fonts.css
    styles/page.css
    styles/preset-bar.css
    styles/panels.css
    styles/controls.css
    styles/dialogs.css
    js/juce/check_native_interop.js
    modules/compare.js
    modules/controls.js
    modules/dialogs.js
    modules/editor-data.js
    modules/fit.js
    modules/history.js
    modules/history-controls.js
    modules/keyboard-focus.js
    modules/knobs.js
    modules/modal.js
    modules/native.js
    modules/notices.js
    modules/parameters.js
    modules/preset-bar.js
    modules/preset-manager.js
    modules/preset-names.js
    modules/slider-control.js
    modules/start-up.js
    modules/synced-rate.js
    modules/value-text.js
    assets/paper1.jpg
    assets/slug.png)
