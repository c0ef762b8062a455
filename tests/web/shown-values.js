// Values of the plug-in's float parameters and the texts the hosts show for
// them, which the page must show to the character.
export const SHOWN_VALUES = [
  { id: "blend", value: 0.5, shown: "50%" },
  { id: "blend", value: 0.07, shown: "7%" },
  { id: "wobble_depth", value: 25, shown: "25 ct" },
  { id: "unison_detune", value: 15.5, shown: "16 ct" },
  { id: "unison_spread", value: 74.4, shown: "74%" },
  { id: "mix", value: 33.5, shown: "34%" },
  { id: "delay", value: 12.5, shown: "13 ms" },
  { id: "feedback", value: 80, shown: "80%" },
  { id: "random_amt", value: 0, shown: "0%" },
  { id: "wobble_rate", value: 2, shown: "2.0 Hz" },
  { id: "wobble_rate", value: 0.1, shown: "0.10 Hz" },
  { id: "wobble_rate", value: 0.11, shown: "0.11 Hz" },
  { id: "wobble_rate", value: 0.47, shown: "0.47 Hz" },
  { id: "wobble_rate", value: 0.99, shown: "0.99 Hz" },
  { id: "wobble_rate", value: 1, shown: "1.0 Hz" },
  { id: "wobble_rate", value: 10, shown: "10.0 Hz" },
  { id: "focus_low", value: 20, shown: "20 Hz" },
  { id: "focus_low", value: 455, shown: "455 Hz" },
  { id: "focus_high", value: 2350, shown: "2.4 kHz" },
  { id: "focus_high", value: 20000, shown: "20 kHz" },
];
