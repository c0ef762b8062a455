#pragma once

#include "PluginProcessor.h"

#include <juce_gui_extra/juce_gui_extra.h>

#include <memory>
#include <vector>

/** The plug-in window: a web view showing the embedded page, with one relay and one
    attachment per parameter and the preset functions the page calls. It opens at the size
    the session remembers, in the page's proportions, and takes whatever size and shape a
    host gives it; the page fits inside and centres. */
class TovrelAudioProcessorEditor : public juce::AudioProcessorEditor
{
public:
    explicit TovrelAudioProcessorEditor (TovrelAudioProcessor&);
    ~TovrelAudioProcessorEditor() override = default;

    void parentHierarchyChanged() override;
    void paint (juce::Graphics&) override;
    void resized() override;

    /** Shows a file dialog and calls back with the chosen file, or with an empty File when the
        user cancels. The default shows the platform's dialog; tests put a stand-in here. */
    using FileDialogLauncher = std::function<void (juce::FileChooser&, int flags, std::function<void (const juce::File&)>)>;
    void setFileDialogLauncher (FileDialogLauncher launcher) { fileDialogLauncher = std::move (launcher); }

    /** The web view, for tests that drive the page. */
    juce::WebBrowserComponent& getWebView() { return *webView; }

    /** True once the page has drawn itself and the web view is shown. */
    bool isPageShown() const noexcept { return pageShown; }

private:
    /** A web view that never leaves the page it was given: no link, history step or script
        can take it anywhere else (a blank window would be a dead end). */
    class PageOnlyWebView : public juce::WebBrowserComponent
    {
    public:
        using WebBrowserComponent::WebBrowserComponent;
        bool pageAboutToLoad (const juce::String& url) override;
    };

    juce::WebBrowserComponent::Options createWebViewOptions();
    void addNativeFunctions (juce::WebBrowserComponent::Options&);
    void savePresetWithDialog (juce::WebBrowserComponent::NativeFunctionCompletion);
    void loadPresetFromFile (juce::WebBrowserComponent::NativeFunctionCompletion);
    void openFileDialog (const juce::String& title, int dialogFlags, std::function<void (const juce::File&)> onClosed);
    void showPage();
    void showProblem (const juce::String& whatHappened, const juce::String& whatToDo);
    void tellThePageWhatChanged (bool evenIfUnchanged);
    juce::var compareState() const;

    TovrelAudioProcessor& audioProcessor;

    // One relay and one attachment per parameter, grouped by kind, each group in the
    // parameters' order.
    std::vector<std::unique_ptr<juce::WebSliderRelay>> sliderRelays;
    std::vector<std::unique_ptr<juce::WebComboBoxRelay>> comboBoxRelays;
    std::vector<std::unique_ptr<juce::WebToggleButtonRelay>> toggleRelays;

    std::unique_ptr<PageOnlyWebView> webView;
    bool pageLoaded = false;
    bool pageShown = false;

    std::vector<std::unique_ptr<juce::WebSliderParameterAttachment>> sliderAttachments;
    std::vector<std::unique_ptr<juce::WebComboBoxParameterAttachment>> comboBoxAttachments;
    std::vector<std::unique_ptr<juce::WebToggleButtonParameterAttachment>> toggleAttachments;

    std::unique_ptr<juce::FileChooser> fileChooser;
    FileDialogLauncher fileDialogLauncher;
    int dialogsOpened = 0; // tells a replaced dialog's late answer from the current one's

    // Presets the page's undo history refers to by their index; two for each preset load.
    std::vector<HalvornPresetManager::CurrentPreset> keptPresets;

    // What the page was last told, to tell it again only when it changes.
    juce::String presetNameShown, syncedRateShown;
    bool presetModifiedShown = false;
    CompareSlots::Slot activeSlotShown = CompareSlots::Slot::a;
    double tempoShown = 0.0;
    bool tempoFromHostShown = false;

    // Painted on the paper while the page is not shown: a line after a second's wait, or
    // what went wrong.
    bool loadingNoticeShown = false;
    juce::String problem, problemAdvice;

    juce::Image paper;
    juce::uint32 pageRequestedAt = 0;
    juce::TimedCallback watcher;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TovrelAudioProcessorEditor)
};
