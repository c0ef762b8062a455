// A/B compare: the editor keeps two sets of settings, one of them in use.
// The bar shows which, switches to the other (a step of the page's history,
// whose undo switches back) and copies the one in use over the other.

const SLOTS = ["A", "B"];
const other = (slot) => (slot === "A" ? "B" : "A");
const reasonOf = (error) => (error instanceof Error ? error.message : String(error));

// `call` calls a native function by name; `notices` shows what happened.
export function bindCompare({ call, backend, history, notices }) {
  const slotButtons = new Map(SLOTS.map((slot) => [slot, document.getElementById(`compare${slot}`)]));
  const copyButton = document.getElementById("copyCompare");
  let active = "A";

  function show(slot) {
    active = slot;
    for (const [name, button] of slotButtons) {
      const inUse = name === slot;
      button.classList.toggle("active", inUse);
      button.setAttribute("aria-pressed", String(inUse));
      button.title = inUse ? `Settings ${name}, in use` : `Switch to settings ${name}`;
    }
    const copying = `Copy ${slot} to ${other(slot)}`;
    copyButton.textContent = `${slot}\u2192${other(slot)}`;
    copyButton.title = copying;
    copyButton.setAttribute("aria-label", copying);
  }

  // The editor's word on the slot in use, from an answer or its event.
  function adopt(state) {
    if (SLOTS.includes(state?.active)) show(state.active);
  }

  async function select(slot, asStep) {
    if (slot === active) return;
    const from = active;
    try {
      adopt(await call("selectCompareSlot", slot));
      if (asStep && active === slot) {
        history.record({
          label: `switch to ${slot}`,
          undo: () => select(from, false),
          redo: () => select(slot, false),
        });
      }
    } catch (error) {
      notices.error(`Could not switch to settings ${slot}: ${reasonOf(error)}.`);
    }
  }

  async function copy() {
    const [from, to] = [active, other(active)];
    try {
      adopt(await call("copyCompareSlot"));
      notices.note(`Copied ${from} to ${to}.`);
    } catch (error) {
      notices.error(`Could not copy ${from} to ${to}: ${reasonOf(error)}.`);
    }
  }

  for (const [slot, button] of slotButtons) button.addEventListener("click", () => select(slot, true));
  copyButton.addEventListener("click", copy);
  backend.addEventListener("compareState", adopt);
  show(active);
  call("getCompareState").then(adopt, (error) => console.error("[Compare] getCompareState failed:", error));
}
