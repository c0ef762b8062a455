// Undo and redo from the preset bar's buttons and from the keys: Ctrl+Z
// undoes, Ctrl+Shift+Z and Ctrl+Y redo (Cmd on a Mac), wherever the focus is
// on the page, except while one of its dialogs is open.

import { anyModalOpen } from "./modal.js";

export function bindHistoryControls(history) {
  const undoButton = document.getElementById("undoButton");
  const redoButton = document.getElementById("redoButton");

  // Shown as unavailable while keeping its place in the Tab order.
  function show(button, available, label, what, keys) {
    button.setAttribute("aria-disabled", String(!available));
    const text = available ? `${what}${label ? ` ${label}` : ""}` : `Nothing to ${what.toLowerCase()}`;
    button.title = `${text} (${keys})`;
    button.setAttribute("aria-label", text);
  }

  function showAll() {
    show(undoButton, history.canUndo(), history.nextUndoLabel(), "Undo", "Ctrl+Z");
    show(redoButton, history.canRedo(), history.nextRedoLabel(), "Redo", "Ctrl+Shift+Z");
  }

  history.onChange(showAll);
  showAll();

  undoButton.addEventListener("click", () => history.undo());
  redoButton.addEventListener("click", () => history.redo());

  document.addEventListener("keydown", (event) => {
    if (!(event.ctrlKey || event.metaKey) || event.altKey || anyModalOpen()) return;
    const key = event.key.toLowerCase();
    if (key === "z" && !event.shiftKey) history.undo();
    else if ((key === "z" && event.shiftKey) || (key === "y" && !event.shiftKey)) history.redo();
    else return;
    event.preventDefault();
  });
}
