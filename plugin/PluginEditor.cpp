#include "PluginEditor.h"

#include "Parameters.h"
#include "ResourceProvider.h"

#if JUCE_LINUX
 #include <fstream>
 #include <poll.h>
 #include <signal.h>
 #include <sys/prctl.h>
 #include <unistd.h>
#endif

namespace
{
#if JUCE_LINUX
/*  On Linux the web view runs in a child process started from this same binary (the plug-in
    library is loaded into a small helper for it). If the host dies without closing the
    editor, that child never notices: it spins on its closed command pipe, burning a core,
    and keeps WebKit's own processes alive. So when this code finds itself loaded into such
    a child, it asks the kernel to end it together with the process that started it, and
    leaves at once if that process is already gone (its command pipe has hung up).
*/
const bool webViewChildEndsWithItsParent = []
{
    // Plain C++ only: this runs while static objects are still being built.
    std::ifstream commandLine ("/proc/self/cmdline", std::ios::binary);
    std::vector<std::string> arguments;
    for (std::string argument; std::getline (commandLine, argument, '\0');)
        arguments.push_back (argument);

    const auto flag = std::find (arguments.begin(), arguments.end(), "--juce-gtkwebkitfork-child");
    if (flag == arguments.end() || std::next (flag) == arguments.end())
        return false;

    prctl (PR_SET_PDEATHSIG, SIGKILL);

    pollfd commands { std::atoi (std::next (flag)->c_str()), POLLIN, 0 };
    if (poll (&commands, 1, 0) == 1 && (commands.revents & POLLHUP) != 0 && (commands.revents & POLLIN) == 0)
        _exit (0);

    return true;
}();
#endif

/** The parameters of one kind, in their order. */
std::vector<const Parameters::Description*> parametersOfKind (Parameters::Kind kind)
{
    std::vector<const Parameters::Description*> found;

    for (const auto& description : Parameters::all)
        if (description.kind == kind)
            found.push_back (&description);

    return found;
}

/** What the page needs to know of each parameter beyond what the relays tell it. */
juce::var describeForPage (const Parameters::Description& description, const juce::RangedAudioParameter& parameter)
{
    static constexpr const char* kindNames[] { "float", "choice", "switch" };

    juce::DynamicObject::Ptr object (new juce::DynamicObject());
    object->setProperty ("id", description.id);
    object->setProperty ("kind", kindNames[(int) description.kind]);
    object->setProperty ("defaultValue", description.defaultValue);
    object->setProperty ("defaultNormalised", parameter.getDefaultValue());
    return juce::var (object.get());
}

using Completion = juce::WebBrowserComponent::NativeFunctionCompletion;

/** The answer of the two dialog functions: whether it worked, and the preset's name if so. */
juce::var dialogAnswer (bool success, const juce::String& name)
{
    juce::DynamicObject::Ptr answer (new juce::DynamicObject());
    answer->setProperty ("success", success);
    answer->setProperty ("name", success ? name : juce::String());
    return juce::var (answer.get());
}

void showPlatformDialog (juce::FileChooser& chooser, int dialogFlags, std::function<void (const juce::File&)> onClosed)
{
    chooser.launchAsync (dialogFlags, [onClosed = std::move (onClosed)] (const juce::FileChooser& closed) {
        onClosed (closed.getResult());
    });
}
} // namespace

TovrelAudioProcessorEditor::TovrelAudioProcessorEditor (TovrelAudioProcessor& p)
    : AudioProcessorEditor (p), audioProcessor (p), fileDialogLauncher (showPlatformDialog)
{
    // Relays come before the web view whose options carry them, attachments after it.
    for (const auto* description : parametersOfKind (Parameters::Kind::continuous))
        sliderRelays.push_back (std::make_unique<juce::WebSliderRelay> (description->id));
    for (const auto* description : parametersOfKind (Parameters::Kind::choice))
        comboBoxRelays.push_back (std::make_unique<juce::WebComboBoxRelay> (description->id));
    for (const auto* description : parametersOfKind (Parameters::Kind::toggle))
        toggleRelays.push_back (std::make_unique<juce::WebToggleButtonRelay> (description->id));

    webView = std::make_unique<juce::WebBrowserComponent> (createWebViewOptions());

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

    addAndMakeVisible (*webView);
    setSize (600, 480);
}

juce::WebBrowserComponent::Options TovrelAudioProcessorEditor::createWebViewOptions()
{
    using Options = juce::WebBrowserComponent::Options;

    auto options = Options{}
                       .withBackend (Options::Backend::webview2)
                       .withWinWebView2Options (Options::WinWebView2{}.withUserDataFolder (
                           juce::File::getSpecialLocation (juce::File::tempDirectory)))
                       .withNativeIntegrationEnabled()
                       .withResourceProvider ([this] (const juce::String& path) { return getWebResource (path); });

    for (auto& relay : sliderRelays)
        options = options.withOptionsFrom (*relay);
    for (auto& relay : comboBoxRelays)
        options = options.withOptionsFrom (*relay);
    for (auto& relay : toggleRelays)
        options = options.withOptionsFrom (*relay);

    for (const auto& description : Parameters::all)
        options = options.withInitialisationData ("tovrelParameters",
                                                  describeForPage (description, *audioProcessor.parameters.getParameter (description.id)));

    addNativeFunctions (options);
    return options;
}

void TovrelAudioProcessorEditor::addNativeFunctions (juce::WebBrowserComponent::Options& options)
{
    auto& store = audioProcessor.presetManager;

    // The functions that take a preset name answer false when the page passes none.
    auto withName = [] (auto operation) {
        return [operation] (const juce::Array<juce::var>& arguments, Completion completion) {
            if (arguments.isEmpty())
                completion (false);
            else
                completion (operation (arguments.getFirst().toString()));
        };
    };

    options = options
        .withNativeFunction ("savePreset", withName ([&store] (const juce::String& name) { return store.savePreset (name); }))
        .withNativeFunction ("savePresetWithDialog", [this] (const juce::Array<juce::var>&, Completion completion) {
            savePresetWithDialog (std::move (completion));
        })
        .withNativeFunction ("loadPreset", withName ([&store] (const juce::String& name) { return store.loadPreset (name); }))
        .withNativeFunction ("loadPresetFromFile", [this] (const juce::Array<juce::var>&, Completion completion) {
            loadPresetFromFile (std::move (completion));
        })
        .withNativeFunction ("getPresetList", [&store] (const juce::Array<juce::var>&, Completion completion) {
            juce::Array<juce::var> names;
            for (const auto& name : store.getPresetList())
                names.add (name);
            completion (names);
        })
        .withNativeFunction ("getCurrentPreset", [&store] (const juce::Array<juce::var>&, Completion completion) {
            completion (store.getCurrentPresetName());
        })
        .withNativeFunction ("selectNextPreset", [&store] (const juce::Array<juce::var>&, Completion completion) {
            completion (store.getNextPresetName());
        })
        .withNativeFunction ("selectPreviousPreset", [&store] (const juce::Array<juce::var>&, Completion completion) {
            completion (store.getPreviousPresetName());
        })
        .withNativeFunction ("deletePreset", withName ([&store] (const juce::String& name) { return store.deletePreset (name); }))
        .withNativeFunction ("isFactoryPreset", withName ([&store] (const juce::String& name) { return store.isFactoryPreset (name); }));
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
                            return completion (dialogAnswer (false, {}));

                        // Always into the user folder, whatever folder the dialog ended up in.
                        const auto name = chosen.getFileNameWithoutExtension();
                        completion (dialogAnswer (audioProcessor.presetManager.savePreset (name), name));
                    });
}

void TovrelAudioProcessorEditor::loadPresetFromFile (Completion completion)
{
    openFileDialog ("Load Preset", juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles,
                    [this, completion = std::move (completion)] (const juce::File& chosen) {
                        if (! chosen.existsAsFile())
                            return completion (dialogAnswer (false, {}));

                        const bool loaded = audioProcessor.presetManager.loadPresetFromFile (chosen);
                        completion (dialogAnswer (loaded, chosen.getFileNameWithoutExtension()));
                    });
}

void TovrelAudioProcessorEditor::parentHierarchyChanged()
{
    if (! isShowing() || webView == nullptr || pageLoaded)
        return;

    webView->goToURL (juce::WebBrowserComponent::getResourceProviderRoot());
    pageLoaded = true;
}

void TovrelAudioProcessorEditor::paint (juce::Graphics&) {}

void TovrelAudioProcessorEditor::resized()
{
    webView->setBounds (0, 0, getWidth(), getHeight());
}
