// Knobs: each `.knob` element named `<parameter id>_knob` shows its float
// parameter as a vine growing clockwise over a 270° track, with the value's
// text under it. A vertical drag, the wheel and the arrow keys turn it, a
// double-click resets it. Values from elsewhere glide there; the user's own,
// the first value and the default shown before it are drawn at once.

import { FINE_FACTOR, clamp01 } from "./slider-control.js";
import { valueText } from "./value-text.js";

const ARC_FRACTION = 0.75; // the knob's track and vine span 270°
const ANIMATION_SMOOTHING = 0.15;
const ANIMATION_SETTLED = 0.0001;
const DRAG_SENSITIVITY = 0.005; // 200 page pixels cover the whole range

class Knob {
  constructor(element, control) {
    this.element = element;
    this.control = control;
    this.parameter = control.parameter;
    this.vine = element.querySelector(".knob-vine");
    this.circumference = 2 * Math.PI * this.vine.r.baseVal.value;
    this.arcLength = ARC_FRACTION * this.circumference;
    this.valueText = element.querySelector(".knob-value");
    this.current = 0;
    this.target = 0;
    // Returns a text to show instead of the value's, or null for the value's.
    this.textInstead = () => null;
  }

  drawVine() {
    const length = this.arcLength * this.current;
    this.vine.setAttribute("stroke-dasharray", `${length.toFixed(2)} ${this.circumference.toFixed(2)}`);
    // A round cap would draw a zero-length dash as a dot. Hidden only then:
    // a visible vine would show through a hidden knob.
    if (length > 0.01) this.vine.removeAttribute("visibility");
    else this.vine.setAttribute("visibility", "hidden");
  }

  showText() {
    const value = this.parameter.plain();
    const text = this.textInstead() ?? valueText(value, this.parameter.description.format);
    const { start, end } = this.control.range;
    this.valueText.textContent = text;
    this.element.setAttribute("aria-valuetext", text);
    this.element.setAttribute("aria-valuenow", String(Number(value.toFixed(4))));
    this.element.setAttribute("aria-valuemin", String(start));
    this.element.setAttribute("aria-valuemax", String(end));
  }
}

// Binds every knob whose parameter has a control in `controls` (id → SliderControl);
// `pageScale` tells how many screen pixels a page pixel takes. Returns the knobs by id.
export function bindKnobs(controls, pageScale) {
  const knobs = new Map();
  let frameScheduled = false;
  let drag = null;

  function animate() {
    let anyMoved = false;
    for (const knob of knobs.values()) {
      const delta = knob.target - knob.current;
      if (Math.abs(delta) > ANIMATION_SETTLED) {
        knob.current += delta * ANIMATION_SMOOTHING;
        knob.drawVine();
        anyMoved = true;
      }
    }
    if (anyMoved) requestAnimationFrame(animate);
    else frameScheduled = false;
  }

  function startAnimation() {
    if (frameScheduled) return;
    frameScheduled = true;
    requestAnimationFrame(animate);
  }

  function startDrag(event, control, surface) {
    if (event.button !== 0 || !control.parameter.hasValue()) return;
    event.preventDefault();
    surface.setPointerCapture(event.pointerId);
    control.held = true;
    drag = { control, pointerId: event.pointerId, lastY: event.clientY, position: control.position() };
    document.documentElement.classList.add("dragging-knob");
  }

  function moveDrag(event) {
    if (drag === null || event.pointerId !== drag.pointerId) return;
    const travel = (drag.lastY - event.clientY) / pageScale();
    drag.lastY = event.clientY;
    drag.position = clamp01(drag.position + travel * DRAG_SENSITIVITY * (event.shiftKey ? FINE_FACTOR : 1));
    drag.control.send(drag.control.scaledOf(drag.position));
  }

  function endDrag(event) {
    if (drag === null || event.pointerId !== drag.pointerId) return;
    drag.control.held = false;
    drag.control.endGesture();
    drag = null;
    document.documentElement.classList.remove("dragging-knob");
  }

  for (const element of document.querySelectorAll(".knob")) {
    const control = controls.get(element.id.replace(/_knob$/, ""));
    if (control === undefined) continue;
    const knob = new Knob(element, control);
    knobs.set(control.id, knob);

    const { parameter } = control;
    parameter.follow(() => {
      const value = parameter.plain();
      knob.target = control.normalisedOf(value);
      const drawnAtOnce =
        !parameter.hasValue() || parameter.isFirstValue() || control.gestureOpen || control.sameValue(value, control.lastSent);
      if (drawnAtOnce) {
        knob.current = knob.target;
        knob.drawVine();
      } else {
        startAnimation();
      }
      knob.showText();
    });

    const surface = element.querySelector(".knob-visual");
    surface.addEventListener("pointerdown", (event) => startDrag(event, control, surface));
    surface.addEventListener("pointermove", moveDrag);
    surface.addEventListener("pointerup", endDrag);
    surface.addEventListener("pointercancel", endDrag);
    surface.addEventListener("lostpointercapture", endDrag);
    surface.addEventListener("dblclick", () => control.resetToDefault());
    element.addEventListener("wheel", (event) => control.turnByWheel(event), { passive: false });
    element.addEventListener("keydown", (event) => control.turnByKey(event));
  }
  return knobs;
}
