#pragma once

// The parameters' string IDs. They key the parameter tree, the web relays, the page's
// element ids, preset files and saved sessions, so they must never change.
namespace ParameterIDs
{
inline constexpr const char* blend         = "blend";
inline constexpr const char* wobbleEra     = "wobble_era";
inline constexpr const char* wobbleRate    = "wobble_rate";
inline constexpr const char* wobbleDepth   = "wobble_depth";
inline constexpr const char* wobbleShape   = "wobble_shape";
inline constexpr const char* wobbleSync    = "wobble_sync";
inline constexpr const char* unisonVoices  = "unison_voices";
inline constexpr const char* unisonDetune  = "unison_detune";
inline constexpr const char* unisonDist    = "unison_dist";
inline constexpr const char* unisonSpread  = "unison_spread";
inline constexpr const char* width         = "width";
inline constexpr const char* mix           = "mix";
inline constexpr const char* focusLow      = "focus_low";
inline constexpr const char* focusHigh     = "focus_high";
inline constexpr const char* monoSafe      = "mono_safe";
inline constexpr const char* delay         = "delay";
inline constexpr const char* feedback      = "feedback";
inline constexpr const char* randomAmount  = "random_amt";
} // namespace ParameterIDs
