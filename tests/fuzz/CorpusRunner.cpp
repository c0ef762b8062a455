// Runs a fuzz target once over each file of the given folders (or files), for builds without
// libFuzzer: the regression cases then run with every test run, whatever the compiler.

#include <juce_core/juce_core.h>

extern "C" int LLVMFuzzerInitialize (int*, char***);
extern "C" int LLVMFuzzerTestOneInput (const uint8_t*, size_t);

int main (int argc, char** argv)
{
    LLVMFuzzerInitialize (&argc, &argv);
    int inputs = 0;

    for (int i = 1; i < argc; ++i)
    {
        const juce::File location (juce::File::getCurrentWorkingDirectory().getChildFile (argv[i]));
        auto files = location.isDirectory() ? location.findChildFiles (juce::File::findFiles, false) : juce::Array<juce::File> { location };

        for (const auto& file : files)
        {
            juce::MemoryBlock data;
            if (file.loadFileAsData (data))
            {
                LLVMFuzzerTestOneInput (static_cast<const uint8_t*> (data.getData()), data.getSize());
                ++inputs;
            }
        }
    }

    printf ("ran %d inputs\n", inputs);
    return inputs > 0 ? 0 : 1;
}
