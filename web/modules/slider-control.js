// The page's side of one float parameter, whichever control shows it: its
// legal values, the user's gesture on it and the steps of wheel and keys.
// Each gesture, once ended, is a step of the page's history.

const STEP = 0.02; // one wheel notch or arrow key, of the whole travel
const PAGE_STEP = 0.1;
export const FINE_FACTOR = 0.1; // Shift: a tenth of the speed
const PIXELS_PER_NOTCH = 100;
const LINES_PER_NOTCH = 3;
const GESTURE_IDLE_MS = 500; // a burst of wheel notches or keys ends after this pause

export const clamp01 = (v) => Math.min(1, Math.max(0, v));

export class SliderControl {
  constructor(parameter, history = null) {
    const { start, end, step, skew } = parameter.description;
    this.parameter = parameter;
    this.id = parameter.id;
    this.state = parameter.state;
    this.range = { start, end, interval: step, skew };
    // A pointer dragging the control holds it; the wheel leaves it alone meanwhile.
    this.held = false;
    this.gestureOpen = false;
    this.gestureStartValue = 0;
    this.gestureValue = 0;
    this.sentInGesture = [];
    this.idleTimer = 0;
    this.lastSent = null;
    this.pendingStep = 0;
    this.history = history;
    parameter.onChange(() => this.followChangeFromElsewhere());
    history?.addPendingGesture({ isOpen: () => this.gestureOpen && !this.held, close: () => this.endGesture() });
  }

  normalisedOf(scaled) {
    const { start, end, skew } = this.range;
    const normalised = ((scaled - start) / (end - start)) ** skew;
    return Number.isFinite(normalised) ? clamp01(normalised) : 0;
  }

  scaledOf(normalised) {
    const { start, end, skew } = this.range;
    return start + (end - start) * clamp01(normalised) ** (1 / skew);
  }

  // The value the parameter will take, snapped as the plug-in snaps it.
  legal(scaled) {
    const { start, end, interval } = this.range;
    const snapped = interval > 0 ? start + interval * Math.floor((scaled - start) / interval + 0.5) : scaled;
    return Math.min(end, Math.max(start, snapped));
  }

  // The plug-in echoes values in single precision.
  sameValue(a, b) {
    return b !== null && this.parameter.sameValue(a, b);
  }

  // While a gesture is open its own value leads: echoes of earlier steps
  // may still be on their way. A value the page never sent comes from
  // elsewhere (automation, a preset) and the gesture goes on from there.
  followChangeFromElsewhere() {
    const value = this.state.getScaledValue();
    if (this.gestureOpen && !this.sentInGesture.some((sent) => this.sameValue(value, sent))) this.gestureValue = value;
  }

  value() {
    return this.gestureOpen ? this.gestureValue : this.parameter.plain();
  }

  position() {
    return this.normalisedOf(this.value());
  }

  // Sends a value inside the user's gesture, opening one if none is open.
  send(scaled) {
    const value = this.legal(scaled);
    if (this.sameValue(value, this.value())) return false;
    if (!this.gestureOpen) {
      this.state.sliderDragStarted();
      this.gestureOpen = true;
      this.gestureStartValue = this.parameter.plain();
      this.history?.changed();
    }
    this.gestureValue = value;
    this.sentInGesture.push(value);
    this.lastSent = value;
    this.state.setNormalisedValue(this.normalisedOf(value));
    return true;
  }

  endGesture() {
    clearTimeout(this.idleTimer);
    if (!this.gestureOpen) return;
    this.gestureOpen = false;
    this.sentInGesture = [];
    this.state.sliderDragEnded();
    this.history?.recordChanges(this.parameter.description.name, [
      { parameter: this.parameter, before: this.gestureStartValue, after: this.gestureValue },
    ]);
  }

  endGestureWhenIdle() {
    clearTimeout(this.idleTimer);
    this.idleTimer = setTimeout(() => this.endGesture(), GESTURE_IDLE_MS);
  }

  // Small amounts (a trackpad's) add up. Once they make a whole step and
  // the value would still snap back to where it is, as at the bottom of a
  // skewed range, the next legal value in that direction is taken.
  nudge(amount, step) {
    if (Math.sign(amount) !== Math.sign(this.pendingStep)) this.pendingStep = 0;
    this.pendingStep += amount;
    const from = this.value();
    if (this.send(this.scaledOf(this.normalisedOf(from) + this.pendingStep))) {
      this.pendingStep = 0;
      return;
    }
    if (Math.abs(this.pendingStep) < step * (1 - 1e-9)) return;
    this.pendingStep = 0;
    this.send(from + Math.sign(amount) * this.range.interval);
  }

  resetToDefault() {
    this.send(this.scaledOf(this.parameter.description.defaultNormalised));
    this.endGesture();
  }

  // The arrow, page, Home and End keys, as on any slider; Shift is the fine step.
  turnByKey(event) {
    if (!this.parameter.hasValue()) return;
    const step = STEP * (event.shiftKey ? FINE_FACTOR : 1);
    switch (event.key) {
      case "ArrowUp":
      case "ArrowRight":
        this.nudge(step, step);
        break;
      case "ArrowDown":
      case "ArrowLeft":
        this.nudge(-step, step);
        break;
      case "PageUp":
        this.nudge(PAGE_STEP, PAGE_STEP);
        break;
      case "PageDown":
        this.nudge(-PAGE_STEP, PAGE_STEP);
        break;
      case "Home":
        this.send(this.scaledOf(0));
        break;
      case "End":
        this.send(this.scaledOf(1));
        break;
      default:
        return;
    }
    event.preventDefault();
    this.endGestureWhenIdle();
  }

  // A wheel turn over the control, in notches whatever the device counts in.
  turnByWheel(event) {
    event.preventDefault();
    if (!this.parameter.hasValue() || this.held) return;
    // Some platforms turn a wheel held with Shift sideways; it is still the fine wheel.
    const delta = event.deltaY !== 0 ? event.deltaY : event.shiftKey ? event.deltaX : 0;
    if (delta === 0) return;
    const notches =
      event.deltaMode === WheelEvent.DOM_DELTA_LINE ? delta / LINES_PER_NOTCH
      : event.deltaMode === WheelEvent.DOM_DELTA_PAGE ? delta
      : delta / PIXELS_PER_NOTCH;
    const step = STEP * (event.shiftKey ? FINE_FACTOR : 1);
    this.nudge(-notches * step, step);
    this.endGestureWhenIdle();
  }
}
