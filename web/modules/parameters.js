// The plug-in's parameters as the page sees them: each one's description, as
// the editor sends it, and the JUCE relay state that carries its value. Until
// a parameter's first value arrives it reads as its default, which every
// control shows as its placeholder.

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
  // JUCE gathers each initialisation entry into an array; flattening reads
  // the descriptions whether they came one by one or as one list.
  const descriptions = (initialisationData.tovrelParameters ?? []).flat();
  return new Map(
    descriptions.map((description) => {
      const state = relayStates[RELAY_STATE_GETTERS[description.kind]](description.id);
      return [description.id, new Parameter(description, state)];
    }),
  );
}
