#include "FactoryPresets.h"

namespace FactoryPresets
{
const std::array<const char*, count> names {
    "Default", "70s Tape Wobble", "Cassette Lo-Fi", "Hybrid Wobble Unison", "Supersaw Synth", "Thick Vocals"
};

// clang-format off
const std::vector<Row> table {
    //  parameter         Default   70s Tape  Cassette  Hybrid    Supersaw  Thick Vocals
    { "blend",         { "0.5",    "0",      "0.3",    "0.5",    "1",      "1"      } },
    { "wobble_era",    { "70s",    "70s",    "80s",    "70s",    "70s",    "70s"    } },
    { "wobble_rate",   { "2",      "1.5",    "3",      "2.5",    "2",      "2"      } }, // Hz
    { "wobble_depth",  { "25",     "40",     "50",     "30",     "0",      "0"      } }, // cents
    { "wobble_shape",  { "Sine",   "Sine",   "Random", "Triangle", "Sine", "Sine"   } },
    { "wobble_sync",   { "off",    "off",    "off",    "off",    "off",    "off"    } },
    { "unison_voices", { "3",      "3",      "2",      "4",      "5",      "3"      } },
    { "unison_detune", { "15",     "15",     "8",      "20",     "25",     "10"     } }, // cents
    { "unison_dist",   { "Linear", "Linear", "Linear", "Linear", "Linear", "Linear" } },
    { "unison_spread", { "75",     "75",     "50",     "80",     "90",     "60"     } }, // %
    { "width",         { "100",    "100",    "90",     "130",    "150",    "120"    } }, // %
    { "mix",           { "50",     "60",     "55",     "55",     "70",     "45"     } }, // %
    { "focus_low",     { "20",     "20",     "60",     "20",     "20",     "80"     } }, // Hz
    { "focus_high",    { "20000",  "15000",  "10000",  "18000",  "20000",  "12000"  } }, // Hz
    { "mono_safe",     { "on",     "on",     "on",     "off",    "off",    "on"     } },
    { "delay",         { "0",      "0",      "3",      "8",      "5",      "0"      } }, // ms
    { "feedback",      { "0",      "0",      "15",     "20",     "10",     "0"      } }, // %
    { "random_amt",    { "15",     "15",     "30",     "25",     "20",     "10"     } }, // %
};
// clang-format on
} // namespace FactoryPresets
