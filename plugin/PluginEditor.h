#pragma once

#include "PluginProcessor.h"

#include <juce_gui_extra/juce_gui_extra.h>

#include <memory>
#include <vector>

/** The plug-in window: a fixed 600 × 480 web view showing the embedded page, with one relay
    and one attachment per parameter and the preset functions the page calls. */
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

private:
    juce::WebBrowserComponent::Options createWebViewOptions();
    void addNativeFunctions (juce::WebBrowserComponent::Options&);
    void savePresetWithDialog (juce::WebBrowserComponent::NativeFunctionCompletion);
    void loadPresetFromFile (juce::WebBrowserComponent::NativeFunctionCompletion);
    void openFileDialog (const juce::String& title, int dialogFlags, std::function<void (const juce::File&)> onClosed);

    TovrelAudioProcessor& audioProcessor;

    // One relay and one attachment per parameter, grouped by kind, each group in the
    // parameters' order.
    std::vector<std::unique_ptr<juce::WebSliderRelay>> sliderRelays;
    std::vector<std::unique_ptr<juce::WebComboBoxRelay>> comboBoxRelays;
    std::vector<std::unique_ptr<juce::WebToggleButtonRelay>> toggleRelays;

    std::unique_ptr<juce::WebBrowserComponent> webView;
    bool pageLoaded = false;

    std::vector<std::unique_ptr<juce::WebSliderParameterAttachment>> sliderAttachments;
    std::vector<std::unique_ptr<juce::WebComboBoxParameterAttachment>> comboBoxAttachments;
    std::vector<std::unique_ptr<juce::WebToggleButtonParameterAttachment>> toggleAttachments;

    std::unique_ptr<juce::FileChooser> fileChooser;
    FileDialogLauncher fileDialogLauncher;
    int dialogsOpened = 0; // tells a replaced dialog's late answer from the current one's

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TovrelAudioProcessorEditor)
};
