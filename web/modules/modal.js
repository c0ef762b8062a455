// A dialog drawn on the page itself (the web view shows no browser boxes):
// it keeps Tab among its own controls, Escape and a click beside it cancel,
// and the focus goes back where it came from when it closes.

const FOCUSABLE = "input, button, select, [tabindex]";

export class Modal {
  constructor(element, onCancel) {
    this.element = element;
    this.onCancel = onCancel;
    this.returnFocusTo = null;

    element.addEventListener("click", (event) => {
      if (event.target === element) this.onCancel();
    });

    element.addEventListener("keydown", (event) => {
      if (event.key === "Escape") {
        event.preventDefault();
        event.stopPropagation();
        this.onCancel();
        return;
      }
      if (event.key !== "Tab") return;
      const stops = [...element.querySelectorAll(FOCUSABLE)].filter((e) => !e.disabled && e.tabIndex >= 0);
      const first = stops[0];
      const last = stops.at(-1);
      if (event.shiftKey && document.activeElement === first) {
        event.preventDefault();
        last.focus();
      } else if (!event.shiftKey && document.activeElement === last) {
        event.preventDefault();
        first.focus();
      }
    });
  }

  isOpen() {
    return !this.element.hidden;
  }

  // `returnFocusTo`: the element to give the focus back to, or null to leave
  // it with no control (the dialog was opened with the pointer).
  open(focus, returnFocusTo) {
    this.returnFocusTo = returnFocusTo;
    this.element.hidden = false;
    focus.focus();
  }

  close() {
    if (!this.isOpen()) return;
    this.element.hidden = true;
    if (this.returnFocusTo?.isConnected) this.returnFocusTo.focus();
    else document.activeElement?.blur();
  }
}

// Whether any of the page's dialogs is open.
export function anyModalOpen() {
  return [...document.querySelectorAll(".modal")].some((element) => !element.hidden);
}
