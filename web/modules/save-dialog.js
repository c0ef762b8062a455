// Saving asks only for a name, in a dialog on the page itself, and never
// replaces a user preset without asking.

const byId = (id) => document.getElementById(id);

// Takes what bindPresetBar returned.
export function bindSaveDialog({ presetManager, factoryPresets, closeList }) {
  const dialog = byId("saveDialog");
  const openButton = byId("savePreset");
  const form = byId("saveDialogForm");
  const nameInput = byId("savePresetNameInput");
  const message = byId("saveDialogMessage");
  const confirmButton = byId("saveDialogConfirm");
  const cancelButton = byId("saveDialogCancel");
  let openedByKeyboard = false;
  let replaceConfirmedFor = null;
  let saving = false;

  function showMessage(text) {
    message.textContent = text;
  }

  function askForNewName() {
    replaceConfirmedFor = null;
    confirmButton.textContent = "Save";
    showMessage("");
  }

  // A factory preset's name is not offered: it cannot be saved over.
  function open(byKeyboard) {
    closeList();
    openedByKeyboard = byKeyboard;
    const current = presetManager.getCurrentPreset();
    nameInput.value = factoryPresets.has(current) ? "" : current;
    askForNewName();
    dialog.hidden = false;
    nameInput.focus();
    nameInput.select();
  }

  function close() {
    dialog.hidden = true;
    if (openedByKeyboard) openButton.focus();
    else document.activeElement?.blur();
  }

  async function submit() {
    const name = nameInput.value.trim();
    if (name === "") {
      showMessage("Enter a name for the preset.");
      return;
    }
    if (/[\\/]/.test(name)) {
      showMessage('A preset name cannot contain "/" or "\\".');
      return;
    }
    const factoryName = await factoryPresets.nameLike(name);
    if (factoryName !== null) {
      showMessage(`"${factoryName}" is a factory preset. Choose another name.`);
      return;
    }
    const lowerName = name.toLowerCase();
    const existing = presetManager
      .getPresetList()
      .find((listed) => listed.toLowerCase() === lowerName && !factoryPresets.has(listed));
    if (existing !== undefined && replaceConfirmedFor !== name) {
      replaceConfirmedFor = name;
      confirmButton.textContent = "Replace";
      showMessage(`A user preset named "${existing}" exists. Replace it?`);
      return;
    }
    if ((await presetManager.savePreset(name)) === true) close();
    else showMessage("The preset could not be saved.");
  }

  openButton.addEventListener("click", (event) => open(event.detail === 0));
  nameInput.addEventListener("input", askForNewName);
  cancelButton.addEventListener("click", close);

  form.addEventListener("submit", async (event) => {
    event.preventDefault();
    if (saving) return;
    saving = true;
    confirmButton.disabled = true;
    try {
      await submit();
    } finally {
      saving = false;
      confirmButton.disabled = false;
    }
  });

  dialog.addEventListener("click", (event) => {
    if (event.target === dialog) close();
  });

  // Escape closes; Tab goes round the dialog's own controls.
  dialog.addEventListener("keydown", (event) => {
    if (event.key === "Escape") {
      event.preventDefault();
      close();
      return;
    }
    if (event.key !== "Tab") return;
    const focusable = [nameInput, cancelButton, confirmButton].filter((element) => !element.disabled);
    const first = focusable[0];
    const last = focusable.at(-1);
    if (event.shiftKey && document.activeElement === first) {
      event.preventDefault();
      last.focus();
    } else if (!event.shiftKey && document.activeElement === last) {
      event.preventDefault();
      first.focus();
    }
  });
}
