// The keys act on the control the user last took hold of. Pressing or
// dragging a knob, switch, menu or slider gives it the keyboard focus, with
// the same ring Tab gives it, so the arrows then turn what was just touched.
// A button pressed with the pointer takes the focus away from the control
// that had it but keeps none itself, so Space or Enter never repeat a click.
// Tab goes round the page's controls; a dialog keeps Tab to itself.

import { anyModalOpen } from "./modal.js";

const CONTROL = ".knob, .toggle, select, input[type=range]";
const POINTER_BUTTON = "button";

export function manageKeyboardFocus() {
  document.addEventListener("pointerdown", (event) => {
    if (event.button !== 0 || !(event.target instanceof Element)) return;
    const control = event.target.closest(CONTROL);
    if (control !== null && !control.disabled) control.focus({ preventScroll: true });
  }, true);

  document.addEventListener("mousedown", (event) => {
    const button = event.target instanceof Element ? event.target.closest(POINTER_BUTTON) : null;
    if (button === null || button.closest(".modal") !== null) return;
    event.preventDefault();
    document.activeElement?.blur();
  }, true);

  // The page is the whole editor: no browser menu, so no way off the page.
  document.addEventListener("contextmenu", (event) => event.preventDefault());

  // Tab goes round the page's controls: past the last one it comes back to
  // the first, instead of on to places outside the page that show nothing.
  const isTabStop = (element) =>
    element.tabIndex >= 0 && !element.disabled && element.getClientRects().length > 0 && getComputedStyle(element).visibility === "visible";
  const tabStops = () => [...document.querySelectorAll("button, select, input, [tabindex]")].filter(isTabStop);

  document.addEventListener("keydown", (event) => {
    if (event.key !== "Tab" || event.defaultPrevented || anyModalOpen()) return;
    const stops = tabStops();
    const [wrapFrom, wrapTo] = event.shiftKey ? [stops[0], stops.at(-1)] : [stops.at(-1), stops[0]];
    if (wrapFrom === undefined || document.activeElement !== wrapFrom) return;
    event.preventDefault();
    wrapTo.focus();
  });
}
