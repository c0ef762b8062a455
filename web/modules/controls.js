// The page's other controls: menus, switches, the Width slider, and what the
// engine panels show of the blend and the voice distribution. Each shows its
// parameter's default until the first value arrives, and takes the user's
// input only from then on. A menu choice or a switch is a step of the page's
// history.

import { valueText } from "./value-text.js";

const RANDOM_DISTRIBUTION_INDEX = 2;
const MIN_ENGINE_PANEL_PRESENCE = 0.35;

// A menu choice or a switch's flip: sent, and kept as one step.
function changeByUser(parameter, plain, history) {
  history.recordChanges(parameter.description.name, [{ parameter, before: parameter.plain(), after: plain }]);
  parameter.setAsGesture(plain);
}

// Every `select.dropdown` named by a choice parameter's id lists its choices,
// shows the parameter's choice and sends the user's pick.
export function bindMenus(parameters, history) {
  for (const select of document.querySelectorAll("select.dropdown")) {
    const parameter = parameters.get(select.id);
    if (parameter === undefined) continue;
    select.replaceChildren(
      ...parameter.description.choices.map((text, index) => new Option(text, String(index))),
    );
    parameter.follow(() => {
      select.value = String(parameter.plain());
    });
    select.addEventListener("change", () => {
      if (parameter.hasValue()) changeByUser(parameter, parseInt(select.value, 10), history);
    });
  }
}

// Every `.toggle` named by a switch parameter's id changes its look only when
// the plug-in confirms the value.
export function bindSwitches(parameters, history) {
  for (const element of document.querySelectorAll(".toggle")) {
    const parameter = parameters.get(element.id);
    if (parameter === undefined) continue;
    parameter.follow(() => {
      const on = parameter.plain() === 1;
      element.classList.toggle("active", on);
      element.setAttribute("aria-checked", String(on));
    });
    const flip = () => {
      if (parameter.hasValue()) changeByUser(parameter, parameter.plain() === 1 ? 0 : 1, history);
    };
    element.addEventListener("click", flip);
    element.addEventListener("keydown", (event) => {
      if (event.key !== " " && event.key !== "Enter") return;
      event.preventDefault();
      if (!event.repeat) flip();
    });
  }
}

// The Width slider spans the parameter's range. A press and its release
// bracket a gesture, keys and the wheel make bursts; the thumb is left to the
// pointer while it is down. While Mono-Safe is on it shows 0% as a
// placeholder, dimmed, and leaves the stored width alone.
export function bindWidthSlider(control, monoSafe) {
  const input = document.getElementById(control.id);
  const container = input.closest(".slider-container");
  const label = document.getElementById(`${control.id}_value`);
  const { description } = control.parameter;
  let pointerDown = false;

  Object.assign(input, { min: String(description.start), max: String(description.end), step: String(description.step) });

  const show = () => {
    const on = monoSafe.plain() === 1;
    container.classList.toggle("disabled", on);
    input.disabled = on;
    const shown = on ? 0 : control.parameter.plain();
    if (on || !pointerDown) input.value = String(shown);
    label.textContent = valueText(shown, description.format);
  };
  control.parameter.follow(show);
  monoSafe.onChange(show);

  input.addEventListener("pointerdown", (event) => {
    pointerDown = event.button === 0;
  });
  const release = () => {
    if (!pointerDown) return;
    pointerDown = false;
    control.endGesture();
  };
  document.addEventListener("pointerup", release);
  document.addEventListener("pointercancel", release);
  input.addEventListener("input", () => {
    if (!control.parameter.hasValue()) return;
    control.send(Number(input.value));
    if (!pointerDown) control.endGestureWhenIdle();
  });
  input.addEventListener("wheel", (event) => control.turnByWheel(event), { passive: false });
  input.addEventListener("keydown", (event) => control.turnByKey(event));
  input.addEventListener("dblclick", () => control.resetToDefault());
}

// The engine the blend leans away from fades.
export function fadeEnginePanels(blend) {
  const range = 1 - MIN_ENGINE_PANEL_PRESENCE;
  blend.parameter.follow(() => {
    const leaning = blend.normalisedOf(blend.parameter.plain());
    document.getElementById("wobble_panel").style.setProperty("--engine-presence", String(1 - range * leaning));
    document.getElementById("unison_panel").style.setProperty("--engine-presence", String(MIN_ENGINE_PANEL_PRESENCE + range * leaning));
  });
}

// The Random amount only matters for the random voice distribution.
export function showRandomAmountFor(distribution) {
  const container = document.getElementById("random_amt_container");
  distribution.follow(() => {
    container.classList.toggle("visible", distribution.plain() === RANDOM_DISTRIBUTION_INDEX);
  });
}
