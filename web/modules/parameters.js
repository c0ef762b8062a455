// The plug-in's parameters as the page sees them: each one's description, as
// the editor sends it, and the JUCE relay state that carries its value. Until
// a parameter's first value arrives it reads as its default, which every
// control shows as its placeholder.

import { parameterDescriptions } from "./editor-data.js";

const RELAY_STATE_GETTERS = { float: "getSliderState", choice: "getComboBoxState", switch: "getToggleState" };

class Parameter {
  constructor(description, state) {
    this.id = description.id;
    this.description = description;
    this.state = state;
    this.valuesReceived = 0;
    // Counted first, so every later listener knows whether it sees the first value.
    this.onChange(() => this.valuesReceived++);
  }

  hasValue() {
    return this.valuesReceived > 0;
  }

  isFirstValue() {
    return this.valuesReceived === 1;
  }

  // The plain value: a float's own, a choice's index, a switch's 0 or 1.
  plain() {
    if (!this.hasValue()) return this.description.defaultValue;
    switch (this.description.kind) {
      case "choice":
        return this.state.getChoiceIndex();
      case "switch":
        return this.state.getValue() === true ? 1 : 0;
      default:
        return this.state.getScaledValue();
    }
  }

  // Whether two plain values are the same, allowing for the single precision
  // the plug-in echoes values in.
  sameValue(a, b) {
    const { start, end } = this.description;
    return Math.abs(a - b) <= (end - start) * 1e-6;
  }

  // Sets a plain value as the user would with the parameter's control, so the
  // host records one gesture: a float inside a drag's start and end, a choice
  // or a switch as the single change that is a whole gesture for them.
  setAsGesture(plain) {
    switch (this.description.kind) {
      case "choice":
        this.state.setChoiceIndex(plain);
        break;
      case "switch":
        this.state.setValue(plain === 1);
        break;
      default: {
        const { start, end, skew } = this.description;
        const proportion = Math.min(1, Math.max(0, (plain - start) / (end - start)));
        this.state.sliderDragStarted();
        this.state.setNormalisedValue(proportion ** skew);
        this.state.sliderDragEnded();
      }
    }
  }

  onChange(listener) {
    this.state.valueChangedEvent.addListener(listener);
  }

  // Calls `listener` now, for the default, and again on every change.
  follow(listener) {
    listener();
    this.onChange(listener);
  }
}

// `relayStates` holds JUCE's getSliderState, getComboBoxState and getToggleState.
export function connectParameters(initialisationData, relayStates) {
  return new Map(
    parameterDescriptions(initialisationData).map((description) => {
      const state = relayStates[RELAY_STATE_GETTERS[description.kind]](description.id);
      return [description.id, new Parameter(description, state)];
    }),
  );
}
