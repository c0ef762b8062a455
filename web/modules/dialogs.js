// The page's two dialogs: one asks for a preset's name (to save or to
// rename), the other asks before something is deleted.

import { Modal } from "./modal.js";
import { normalisedName } from "./preset-names.js";

const byId = (id) => document.getElementById(id);

// Asks for a name: `ask({ title, confirmLabel, initial, check, submit, returnFocusTo })`.
// `check(name)` (the trimmed, composed name) answers null when the name will
// do, a sentence saying why it won't, or { question, confirmLabel } for a
// name the user must confirm (an existing preset to replace): a second
// confirm of the same name goes ahead. `submit(name)` resolves to null once
// done, which closes the dialog, or to a sentence saying what failed; the
// dialog then stays open, ready to try again or to cancel.
export function bindNameDialog() {
  const form = byId("nameDialogForm");
  const title = byId("nameDialogTitle");
  const input = byId("nameDialogInput");
  const message = byId("nameDialogMessage");
  const confirmButton = byId("nameDialogConfirm");
  const cancelButton = byId("nameDialogCancel");
  let request = null;
  let confirmedName = null;
  let busy = false;

  const modal = new Modal(byId("nameDialog"), () => modal.close());

  function showMessage(text, label = request?.confirmLabel ?? "Save") {
    message.textContent = text;
    confirmButton.textContent = label;
  }

  function askAgain() {
    confirmedName = null;
    showMessage("");
  }

  input.addEventListener("input", askAgain);
  cancelButton.addEventListener("click", () => modal.close());

  // A submission whose answer comes after the dialog was closed and opened
  // again belongs to the old request: it neither closes nor blocks the new one.
  form.addEventListener("submit", async (event) => {
    event.preventDefault();
    const submitted = request;
    if (busy || submitted === null) return;
    const settle = (failure) => {
      if (request !== submitted) return;
      if (failure === null) modal.close();
      else showMessage(failure);
    };
    busy = true;
    confirmButton.disabled = true;
    try {
      const name = normalisedName(input.value);
      const verdict = submitted.check(name);
      if (typeof verdict === "string") {
        settle(verdict);
      } else if (verdict !== null && confirmedName !== name) {
        confirmedName = name;
        showMessage(verdict.question, verdict.confirmLabel);
      } else {
        settle(await submitted.submit(name));
      }
    } finally {
      if (request === submitted) {
        busy = false;
        confirmButton.disabled = false;
      }
    }
  });

  return {
    ask(options) {
      request = options;
      busy = false;
      confirmButton.disabled = false;
      title.textContent = options.title;
      input.value = options.initial;
      askAgain();
      modal.open(input, options.returnFocusTo);
      input.select();
    },
    isOpen: () => modal.isOpen(),
  };
}

// Asks before something is done that cannot be taken back; resolves to
// whether the user agreed.
export function bindConfirmDialog() {
  const form = byId("confirmDialogForm");
  const title = byId("confirmDialogTitle");
  const message = byId("confirmDialogMessage");
  const confirmButton = byId("confirmDialogConfirm");
  let settle = null;

  const finish = (agreed) => {
    modal.close();
    settle?.(agreed);
    settle = null;
  };
  const modal = new Modal(byId("confirmDialog"), () => finish(false));

  byId("confirmDialogCancel").addEventListener("click", () => finish(false));
  form.addEventListener("submit", (event) => {
    event.preventDefault();
    finish(true);
  });

  return {
    // The safe answer has the focus, so a stray Enter deletes nothing.
    confirm({ heading, question, confirmLabel, returnFocusTo }) {
      settle?.(false);
      title.textContent = heading;
      message.textContent = question;
      confirmButton.textContent = confirmLabel;
      return new Promise((resolve) => {
        settle = resolve;
        modal.open(byId("confirmDialogCancel"), returnFocusTo);
      });
    },
  };
}
