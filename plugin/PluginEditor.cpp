#include "PluginEditor.h"

#include "BinaryData.h"
#include "parameters/ParameterText.h"
#include "presets/FactoryPresets.h"
#include "ResourceProvider.h"
#include "WebViewChild.h"

namespace
{
// Wherever the editor can be shown, the web view's child process gets its start-up code.
[[maybe_unused]] const bool webViewChildPrepared = WebViewChild::prepareIfThisIsTheChild();

/** The parameters of one kind, in their order. */
std::vector<const Parameters::Description*> parametersOfKind (Parameters::Kind kind)
{
    std::vector<const Parameters::Description*> found;

    for (const auto& description : Parameters::all)
        if (description.kind == kind)
            found.push_back (&description);

    return found;
}

/** A JSON object for the page, its properties in the order given. */
juce::var objectWith (std::initializer_list<std::pair<const char*, juce::var>> properties)
{
    juce::DynamicObject::Ptr object (new juce::DynamicObject());
    for (const auto& [name, value] : properties)
        object->setProperty (name, value);
    return juce::var (object.get());
}

using Completion = juce::WebBrowserComponent::NativeFunctionCompletion;

/** Adds native functions to the web view's options and keeps their names, for the page. */
struct NativeFunctions
{
    juce::WebBrowserComponent::Options& options;
    juce::StringArray& names;

    NativeFunctions& add (const juce::String& name, juce::WebBrowserComponent::NativeFunction function)
    {
        options = options.withNativeFunction (name, std::move (function));
        names.add (name);
        return *this;
    }
};

juce::var arrayOf (const juce::StringArray& strings)
{
    juce::Array<juce::var> array;
    for (const auto& string : strings)
        array.add (string);
    return array;
}

/** The answer of the preset functions that change something: whether it worked, the
    preset's name if so, and otherwise why (for the page to say). A cancelled dialog is no
    success and needs no reason. */
juce::var answer (const juce::Result& result, const juce::String& name)
{
    return objectWith ({ { "success", result.wasOk() },
                         { "name", result.wasOk() ? name : juce::String() },
                         { "error", result.getErrorMessage() } });
}

juce::var cancelledAnswer()
{
    return objectWith ({ { "success", false }, { "name", juce::String() }, { "error", juce::String() } });
}

/** Whether the web view can run here at all: it opens WebKitGTK when it starts, and without
    it stays empty. */
bool webKitCanBeLoaded()
{
   #if JUCE_LINUX || JUCE_BSD
    juce::DynamicLibrary webKit;
    for (const auto* name : { "libwebkit2gtk-4.1.so.0", "libwebkit2gtk-4.1.so", "libwebkit2gtk-4.0.so" })
        if (webKit.open (name))
            return true;
    return false;
   #else
    return true;
   #endif
}

void showPlatformDialog (juce::FileChooser& chooser, int dialogFlags, std::function<void (const juce::File&)> onClosed)
{
    chooser.launchAsync (dialogFlags, [onClosed = std::move (onClosed)] (const juce::FileChooser& closed) {
        onClosed (closed.getResult());
    });
}
} // namespace

TovrelAudioProcessorEditor::TovrelAudioProcessorEditor (TovrelAudioProcessor& p)
    : AudioProcessorEditor (p),
      audioProcessor (p),
      fileDialogLauncher (showPlatformDialog),
      paper (juce::ImageCache::getFromMemory (BinaryData::paper1_jpg, BinaryData::paper1_jpgSize)),
      watcher ([this] { tellThePageWhatChanged (false); })
{
    // Relays come before the web view whose options carry them, attachments after it.
    const auto makeRelays = [] (auto& relays, Parameters::Kind kind) {
        using Relay = typename std::decay_t<decltype (relays)>::value_type::element_type;
        for (const auto* description : parametersOfKind (kind))
            relays.push_back (std::make_unique<Relay> (description->id));
    };

    makeRelays (sliderRelays, Parameters::Kind::continuous);
    makeRelays (comboBoxRelays, Parameters::Kind::choice);
    makeRelays (toggleRelays, Parameters::Kind::toggle);

    webView = std::make_unique<PageOnlyWebView> (createWebViewOptions());

    auto& state = audioProcessor.parameters;
    const auto attach = [&state] (auto& attachments, const auto& relays, Parameters::Kind kind) {
        using Attachment = typename std::decay_t<decltype (attachments)>::value_type::element_type;
        const auto descriptions = parametersOfKind (kind);

        for (size_t i = 0; i < relays.size(); ++i)
            attachments.push_back (std::make_unique<Attachment> (*state.getParameter (descriptions[i]->id), *relays[i], nullptr));
    };

    attach (sliderAttachments, sliderRelays, Parameters::Kind::continuous);
    attach (comboBoxAttachments, comboBoxRelays, Parameters::Kind::choice);
    attach (toggleAttachments, toggleRelays, Parameters::Kind::toggle);

    // Until the page has drawn itself the web view loads it outside the editor (though
    // "visible", which its events need), over the painted paper: opening the editor shows
    // neither a blank window nor controls still settling.
    webView->setVisible (true);

    // Read first: setting the limits resizes the editor, which records its scale.
    const auto scale = audioProcessor.getEditorScale();
    const auto minimum = EditorSize::minimumScale;
    setResizable (true, false);
    // Any shape and size a host's window takes, down to the smallest scale: the page fits
    // inside, at most at its largest scale, and centres on its paper. Hosts that ignore an
    // editor's limits (jalv does) would otherwise show their own black beyond the editor.
    constexpr int noLimit = 0x3fffffff;
    setResizeLimits (juce::roundToInt (EditorSize::designWidth * minimum), juce::roundToInt (EditorSize::designHeight * minimum), noLimit, noLimit);
    setSize (juce::roundToInt (EditorSize::designWidth * scale), juce::roundToInt (EditorSize::designHeight * scale));

    if (! webKitCanBeLoaded())
        showProblem ("The editor needs WebKitGTK, which could not be loaded.",
                     "Install the Debian package libwebkit2gtk-4.1-0 (sudo apt install libwebkit2gtk-4.1-0), "
                     "then open the editor again. The plug-in itself works without it.");

    watcher.startTimerHz (20);
}

bool TovrelAudioProcessorEditor::PageOnlyWebView::pageAboutToLoad (const juce::String& url)
{
    return url.startsWith (getResourceProviderRoot());
}

juce::WebBrowserComponent::Options TovrelAudioProcessorEditor::createWebViewOptions()
{
    using Options = juce::WebBrowserComponent::Options;

    auto options = Options{}
                       .withBackend (Options::Backend::webview2)
                       .withWinWebView2Options (Options::WinWebView2{}.withUserDataFolder (
                           juce::File::getSpecialLocation (juce::File::tempDirectory)))
                       .withNativeIntegrationEnabled()
                       .withResourceProvider ([] (const juce::String& path) { return getWebResource (path); });

    for (auto& relay : sliderRelays)
        options = options.withOptionsFrom (*relay);
    for (auto& relay : comboBoxRelays)
        options = options.withOptionsFrom (*relay);
    for (auto& relay : toggleRelays)
        options = options.withOptionsFrom (*relay);

    // The page builds its controls, placeholders and value texts from the table itself.
    for (size_t index = 0; index < Parameters::count; ++index)
        options = options.withInitialisationData ("tovrelParameters", ParameterText::describe ((Parameters::Index) index));

    options = options.withInitialisationData ("tovrelVersion", JucePlugin_VersionString)
                  .withEventListener ("pageReady", [this] (const juce::var&) { showPage(); });

    addNativeFunctions (options);
    return options;
}

void TovrelAudioProcessorEditor::addNativeFunctions (juce::WebBrowserComponent::Options& options)
{
    auto& presetManager = audioProcessor.presetManager;

    // The functions that take a preset name answer false when the page passes none.
    // The functions that take a preset name treat a call without one as an empty name.
    auto withName = [] (auto operation) {
        return [operation] (const juce::Array<juce::var>& arguments, Completion completion) {
            completion (operation (arguments.isEmpty() ? juce::String() : arguments.getFirst().toString()));
        };
    };

    // Every function is named once, here; the page learns the names from the editor.
    juce::StringArray nativeFunctionNames;
    NativeFunctions natives { options, nativeFunctionNames };
    natives
        .add ("savePreset", withName ([&presetManager] (const juce::String& name) { return answer (presetManager.savePreset (name), name); }))
        .add ("savePresetWithDialog", [this] (const juce::Array<juce::var>&, Completion completion) {
            savePresetWithDialog (std::move (completion));
        })
        .add ("loadPreset", withName ([&presetManager] (const juce::String& name) { return answer (presetManager.loadPreset (name), name); }))
        .add ("loadPresetFromFile", [this] (const juce::Array<juce::var>&, Completion completion) {
            loadPresetFromFile (std::move (completion));
        })
        .add ("getPresetList", [&presetManager] (const juce::Array<juce::var>&, Completion completion) {
            juce::Array<juce::var> names;
            for (const auto& name : presetManager.getPresetList())
                names.add (name);
            completion (names);
        })
        .add ("getCurrentPreset", [&presetManager] (const juce::Array<juce::var>&, Completion completion) {
            completion (presetManager.getCurrentPresetName());
        })
        .add ("selectNextPreset", [&presetManager] (const juce::Array<juce::var>&, Completion completion) {
            completion (presetManager.getNextPresetName());
        })
        .add ("selectPreviousPreset", [&presetManager] (const juce::Array<juce::var>&, Completion completion) {
            completion (presetManager.getPreviousPresetName());
        })
        .add ("deletePreset", withName ([&presetManager] (const juce::String& name) { return answer (presetManager.deletePreset (name), name); }))
        .add ("renamePreset", [&presetManager] (const juce::Array<juce::var>& arguments, Completion completion) {
            if (arguments.size() < 2)
                return completion (answer (juce::Result::fail ("no name to rename to"), {}));

            const auto newName = arguments[1].toString();
            completion (answer (presetManager.renamePreset (arguments[0].toString(), newName), newName));
        })
        .add ("isFactoryPreset", withName ([&presetManager] (const juce::String& name) { return presetManager.isFactoryPreset (name); }))
        .add ("getCompareState", [this] (const juce::Array<juce::var>&, Completion completion) {
            completion (compareState());
        })
        .add ("selectCompareSlot", [this] (const juce::Array<juce::var>& arguments, Completion completion) {
            if (const auto slot = CompareSlots::slotNamed (arguments.isEmpty() ? juce::String() : arguments.getFirst().toString()))
                audioProcessor.compareSlots.select (*slot);
            completion (compareState());
        })
        .add ("copyCompareSlot", [this] (const juce::Array<juce::var>&, Completion completion) {
            audioProcessor.compareSlots.copyActiveToOther();
            completion (compareState());
        })
        // The page keeps the preset before and after a load, so its undo brings back
        // the preset's name and what counts as unmodified along with the values.
        .add ("keepCurrentPreset", [this, &presetManager] (const juce::Array<juce::var>&, Completion completion) {
            keptPresets.push_back (presetManager.getCurrentPreset());
            completion ((int) keptPresets.size() - 1);
        })
        .add ("restoreKeptPreset", [this, &presetManager] (const juce::Array<juce::var>& arguments, Completion completion) {
            const auto token = arguments.isEmpty() ? -1 : (int) arguments.getFirst();
            if (! juce::isPositiveAndBelow (token, (int) keptPresets.size()))
                return completion (false);

            presetManager.setCurrentPreset (keptPresets[(size_t) token]);
            completion (true);
        })
        .add ("setEditorScale", [this] (const juce::Array<juce::var>& arguments, Completion completion) {
            // The page's own corner grip: the web view covers the editor's.
            if (! arguments.isEmpty() && std::isfinite ((double) arguments.getFirst()))
            {
                const auto scale = juce::jlimit (EditorSize::minimumScale, EditorSize::maximumScale,
                                                 (float) (double) arguments.getFirst());
                setSize (juce::roundToInt (EditorSize::designWidth * scale), juce::roundToInt (EditorSize::designHeight * scale));
            }

            completion (audioProcessor.getEditorScale());
        });

    // What the page needs of the editor beyond the parameters: its size and how far it
    // scales, what it can call, and which presets are the factory's.
    juce::StringArray factoryNames;
    for (const auto* name : FactoryPresets::names)
        factoryNames.add (name);
    factoryNames.sort (true);

    options = options
        .withInitialisationData ("tovrelEditor", objectWith ({ { "designWidth", EditorSize::designWidth },
                                                               { "designHeight", EditorSize::designHeight },
                                                               { "minimumScale", EditorSize::minimumScale },
                                                               { "maximumScale", EditorSize::maximumScale },
                                                               { "nativeFunctions", arrayOf (nativeFunctionNames) } }))
        .withInitialisationData ("tovrelFactoryPresets", arrayOf (factoryNames));
}

juce::var TovrelAudioProcessorEditor::compareState() const
{
    return objectWith ({ { "active", CompareSlots::nameOf (audioProcessor.compareSlots.getActive()) } });
}

void TovrelAudioProcessorEditor::openFileDialog (const juce::String& title, int dialogFlags, std::function<void (const juce::File&)> onClosed)
{
    // One dialog at a time: a new one replaces (and silences) the one before.
    const auto userFolder = audioProcessor.presetManager.getPresetsDirectory().getChildFile (HalvornPresetManager::userFolderName);
    fileChooser = std::make_unique<juce::FileChooser> (title, userFolder, "*.json", true, false, nullptr);

    // A dialog that has been replaced must not answer any more.
    const int dialog = ++dialogsOpened;
    fileDialogLauncher (*fileChooser, dialogFlags, [this, dialog, onClosed = std::move (onClosed)] (const juce::File& result) {
        if (dialog == dialogsOpened)
            onClosed (result);
    });
}

void TovrelAudioProcessorEditor::savePresetWithDialog (Completion completion)
{
    openFileDialog ("Save Preset", juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles,
                    [this, completion = std::move (completion)] (const juce::File& chosen) {
                        if (chosen == juce::File())
                            return completion (cancelledAnswer());

                        // Always into the user folder, whatever folder the dialog ended up in.
                        const auto name = chosen.getFileNameWithoutExtension();
                        completion (answer (audioProcessor.presetManager.savePreset (name), name));
                    });
}

void TovrelAudioProcessorEditor::loadPresetFromFile (Completion completion)
{
    openFileDialog ("Load Preset", juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles,
                    [this, completion = std::move (completion)] (const juce::File& chosen) {
                        if (chosen == juce::File())
                            return completion (cancelledAnswer());

                        completion (answer (audioProcessor.presetManager.loadPresetFromFile (chosen), chosen.getFileNameWithoutExtension()));
                    });
}

void TovrelAudioProcessorEditor::parentHierarchyChanged()
{
    if (! isShowing() || webView == nullptr || pageLoaded)
        return;

    // Not yet a child: the web view is asked for the page the first time the editor shows.

    webView->goToURL (juce::WebBrowserComponent::getResourceProviderRoot());
    pageLoaded = true;
    pageRequestedAt = juce::Time::getMillisecondCounter();
}

void TovrelAudioProcessorEditor::showPage()
{
    if (pageShown)
        return;

    pageShown = true;
    addAndMakeVisible (*webView);
    tellThePageWhatChanged (true);
}

void TovrelAudioProcessorEditor::tellThePageWhatChanged (bool evenIfUnchanged)
{
    // Until the page has drawn its values the editor shows its paper, never a half-drawn
    // view: after a second a quiet line says it is coming, and a page that never comes (a
    // web process that died, a script that failed) is reported in the editor's own window.
    constexpr juce::uint32 loadingNoticeAfter = 1000, longestWaitForThePage = 20000;

    if (! pageShown)
    {
        const auto waited = juce::Time::getMillisecondCounter() - pageRequestedAt;

        if (pageLoaded && problem.isEmpty() && waited > longestWaitForThePage)
            showProblem ("The editor's page did not start.",
                         "Close and reopen the window. If it stays empty, the web view's helper process may be failing.");
        else if (pageLoaded && ! loadingNoticeShown && waited > loadingNoticeAfter)
        {
            loadingNoticeShown = true;
            repaint();
        }
        return;
    }

    // The preset's name follows every change, a session restore by the host included.
    const auto& presetManager = audioProcessor.presetManager;
    const auto name = presetManager.getCurrentPresetName();
    const auto modified = presetManager.isModified();

    if (evenIfUnchanged || name != presetNameShown || modified != presetModifiedShown)
    {
        webView->emitEventIfBrowserIsVisible ("presetState", objectWith ({ { "name", name }, { "modified", modified } }));
        presetNameShown = name;
        presetModifiedShown = modified;
    }

    const auto activeSlot = audioProcessor.compareSlots.getActive();

    if (evenIfUnchanged || activeSlot != activeSlotShown)
    {
        webView->emitEventIfBrowserIsVisible ("compareState", compareState());
        activeSlotShown = activeSlot;
    }

    // The tempo division the engine plays, by its own rule, for the rate and the tempo now.
    const auto tempo = audioProcessor.getLastTempo();
    const auto rate = audioProcessor.parameters.getRawParameterValue (Parameters::id (Parameters::wobbleRate))->load();
    const juce::String division (WobbleEngine::nearestSyncDivision (rate, tempo).name);

    const auto tempoFromHost = audioProcessor.isLastTempoFromHost();

    if (evenIfUnchanged || division != syncedRateShown || ! juce::exactlyEqual (tempo, tempoShown) || tempoFromHost != tempoFromHostShown)
    {
        webView->emitEventIfBrowserIsVisible ("syncedRate",
                                              objectWith ({ { "name", division }, { "bpm", tempo }, { "hostTempoKnown", tempoFromHost } }));
        syncedRateShown = division;
        tempoShown = tempo;
        tempoFromHostShown = tempoFromHost;
    }
}

void TovrelAudioProcessorEditor::showProblem (const juce::String& whatHappened, const juce::String& whatToDo)
{
    problem = whatHappened;
    problemAdvice = whatToDo;
    repaint();
}

void TovrelAudioProcessorEditor::paint (juce::Graphics& g)
{
    // The page's own paper (its colour, then its texture), for the moment before it shows.
    g.fillAll (juce::Colour (0xffefddc5));
    g.drawImage (paper, getLocalBounds().toFloat(), juce::RectanglePlacement::fillDestination);

    const auto scale = (float) getHeight() / (float) EditorSize::designHeight;
    const auto ink = juce::Colour (0xff3c2f2f);
    auto area = getLocalBounds().toFloat().reduced (40.0f * scale);

    if (problem.isNotEmpty())
    {
        g.setColour (ink);
        g.setFont (juce::FontOptions ("Georgia", 18.0f * scale, juce::Font::bold));
        g.drawFittedText (problem, area.removeFromTop (area.getHeight() * 0.5f).toNearestInt(), juce::Justification::centredBottom, 2);
        g.setFont (juce::FontOptions ("Georgia", 13.0f * scale, juce::Font::plain));
        g.drawFittedText (problemAdvice, area.withTrimmedTop (12.0f * scale).toNearestInt(), juce::Justification::centredTop, 4);
    }
    else if (loadingNoticeShown)
    {
        g.setColour (ink.withAlpha (0.8f));
        g.setFont (juce::FontOptions ("Georgia", 12.0f * scale, juce::Font::italic));
        g.drawText (juce::String (juce::CharPointer_UTF8 ("Loading the editor\xe2\x80\xa6")), area, juce::Justification::centred);
    }
}

void TovrelAudioProcessorEditor::resized()
{
    webView->setBounds (getLocalBounds());
    audioProcessor.setEditorScale (std::min ((float) getWidth() / (float) EditorSize::designWidth, (float) getHeight() / (float) EditorSize::designHeight));
}
