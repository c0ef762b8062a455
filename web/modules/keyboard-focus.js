// Keys act only on a control reached by keyboard: a pointer press gives
// buttons, knobs and switches no focus, and a menu or slider focused by the
// pointer lets go of it once used. The save dialog and the preset list keep
// the focus they are given, and the dialog keeps Tab to itself.

const POINTER_KEEPS_NO_FOCUS = "button, .knob, .toggle";
const KEYS_THAT_KEEP_FOCUS = ["Tab", "Shift", "Control", "Alt", "Meta"];

export function manageKeyboardFocus() {
  const saveDialog = document.getElementById("saveDialog");
  const presetList = document.getElementById("presetDropdown");
  let lastInputWasPointer = false;
  let pointerFocused = null;

  const keepsKeysAfterPointer = (element) =>
    element.matches?.("input[type=text]") || presetList.contains(element) || saveDialog.contains(element);

  function letGoOfPointerFocus() {
    if (pointerFocused !== null && document.activeElement === pointerFocused) pointerFocused.blur();
    pointerFocused = null;
  }

  document.addEventListener("pointerdown", () => {
    lastInputWasPointer = true;
  }, true);

  document.addEventListener("mousedown", (event) => {
    const control = event.target instanceof Element ? event.target.closest(POINTER_KEEPS_NO_FOCUS) : null;
    if (control === null) return;
    event.preventDefault();
    if (!saveDialog.contains(control)) document.activeElement?.blur();
  }, true);

  document.addEventListener("focusin", (event) => {
    pointerFocused = lastInputWasPointer && !keepsKeysAfterPointer(event.target) ? event.target : null;
  });

  document.addEventListener("keydown", (event) => {
    lastInputWasPointer = false;
    if (pointerFocused === null || document.activeElement !== pointerFocused) return;
    if (KEYS_THAT_KEEP_FOCUS.includes(event.key)) return;
    event.preventDefault();
    event.stopPropagation();
    letGoOfPointerFocus();
  }, true);

  document.addEventListener("change", (event) => {
    if (event.target === pointerFocused) letGoOfPointerFocus();
  });

  document.addEventListener("pointerup", () => {
    if (pointerFocused?.matches("input[type=range]")) letGoOfPointerFocus();
  });

  // The page is the whole editor: no browser menu, so no way off the page.
  document.addEventListener("contextmenu", (event) => event.preventDefault());

  // Tab goes round the page's controls: past the last one it comes back to
  // the first, instead of on to places outside the page that show nothing.
  const isTabStop = (element) =>
    element.tabIndex >= 0 && !element.disabled && element.getClientRects().length > 0 && getComputedStyle(element).visibility === "visible";
  const tabStops = () => [...document.querySelectorAll("button, select, input, [tabindex]")].filter(isTabStop);

  document.addEventListener("keydown", (event) => {
    if (event.key !== "Tab" || event.defaultPrevented || saveDialog.contains(document.activeElement)) return;
    const stops = tabStops();
    const [wrapFrom, wrapTo] = event.shiftKey ? [stops[0], stops.at(-1)] : [stops.at(-1), stops[0]];
    if (wrapFrom === undefined || document.activeElement !== wrapFrom) return;
    event.preventDefault();
    wrapTo.focus();
  });
}
