// The preset bar's view: the current preset's name, marked when modified and
// set smaller before it is cut short; the list under it, read afresh from the
// plug-in each time it opens, factory presets (read-only) and the user's own
// apart, the user's with rename and delete; saving under a name; and why
// anything failed. Its model, over the plug-in's preset functions, is the
// PresetManager.

import { PresetManager } from "./preset-manager.js";
import { factoryPresetNames } from "./editor-data.js";
import { nameProblem, samePresetName, samePresetNameIgnoringCase } from "./preset-names.js";

const NAME_FONT_SIZES = ["11px", "10px", "9px"];

const byId = (id) => document.getElementById(id);
const quoted = (name) => `"${name}"`;
// A sentence around the plug-in's reason, which is written to follow a colon.
const because = (what, reason) => `${what}${reason ? `: ${reason}` : ""}.`;

// `history` keeps each load as a step; `notices` shows what happened;
// `nameDialog` and `confirmDialog` are the page's own dialogs.
export function bindPresetBar({ getNativeFunction, initialisationData, history, notices, nameDialog, confirmDialog }) {
  const nameButton = byId("presetName");
  const nameText = nameButton.querySelector(".preset-name-text");
  const list = byId("presetDropdown");
  const saveButton = byId("savePreset");
  const factoryNames = factoryPresetNames(initialisationData);

  const presetManager = new PresetManager({
    displayElement: nameText,
    getNativeFunction,
    factoryPresets: factoryNames,
    changingParameters: (label, operation) =>
      history.capture(label, operation, {
        keep: () => presetManager.keepCurrentPreset(),
        restore: (kept) => presetManager.restoreKeptPreset(kept),
      }),
    onPresetChanged: showPresetState,
    onPresetListUpdated: showPresetState,
    onLoadFailed: (reason) => notices.error(because("The file was not loaded", reason)),
  });
  let nameTooltip = nameButton.title;
  let highlightedName = null;
  let listOpenedByKeyboard = false;

  const isFactory = (name) => factoryNames.some((listed) => samePresetName(listed, name));
  const isCurrent = (name) => samePresetName(name, presetManager.getCurrentPreset());

  function showPresetState() {
    showName();
    renderList();
  }

  // The tooltip always holds all of the name.
  function showName() {
    const name = presetManager.getCurrentPreset();
    const modified = presetManager.isModified === true;
    nameTooltip = `${name}${modified ? " (modified)" : ""}\nClick to see all presets`;
    showNameTooltip();
    nameButton.setAttribute("aria-label", `Preset: ${name}${modified ? ", modified" : ""}`);
    for (const size of NAME_FONT_SIZES) {
      nameButton.style.fontSize = size;
      if (nameText.scrollWidth <= nameText.clientWidth) break;
    }
  }

  // While the list is open the name's tooltip would cover its first entries.
  function showNameTooltip() {
    if (listIsOpen()) nameButton.removeAttribute("title");
    else nameButton.title = nameTooltip;
  }

  // ---- loads ------------------------------------------------------------------

  async function load(operation) {
    const answer = await operation();
    if (!answer.success && answer.error !== "") notices.error(because("The preset could not be loaded", answer.error));
    return answer;
  }

  byId("prevPreset").addEventListener("click", () => load(() => presetManager.selectPrevious()));
  byId("nextPreset").addEventListener("click", () => load(() => presetManager.selectNext()));
  byId("loadPreset").addEventListener("click", () => presetManager.loadFromFile());

  // ---- the list -----------------------------------------------------------------

  function groupHeading(text) {
    const heading = document.createElement("div");
    heading.className = "preset-dropdown-group";
    heading.setAttribute("role", "presentation");
    heading.textContent = text;
    return heading;
  }

  // An action on a user preset's entry, for the pointer; the keys reach the
  // same actions from the list (F2, Delete).
  function entryAction(className, label, action) {
    const button = document.createElement("button");
    button.type = "button";
    button.className = `preset-entry-action ${className}`;
    button.tabIndex = -1;
    button.title = label;
    button.setAttribute("aria-label", label);
    button.addEventListener("click", (event) => {
      event.stopPropagation();
      action();
    });
    return button;
  }

  function listItem(name, index) {
    const factory = isFactory(name);
    const item = document.createElement("div");
    item.className = "preset-dropdown-item";
    item.classList.toggle("factory", factory);
    item.id = `presetOption${index}`;
    item.dataset.name = name;
    item.setAttribute("role", "option");
    // Named by the preset alone, not by its actions' labels too.
    item.setAttribute("aria-label", name);
    item.setAttribute("aria-selected", String(isCurrent(name)));
    item.classList.toggle("active", isCurrent(name));

    const text = document.createElement("span");
    text.className = "preset-entry-name";
    text.dir = "auto";
    text.textContent = name;
    item.append(text);
    if (factory) {
      item.setAttribute("aria-description", "Factory preset, read-only");
    } else {
      item.setAttribute("aria-description", "Your preset: F2 renames it, Delete deletes it");
      item.append(
        entryAction("rename", `Rename ${name}`, () => rename(name, false)),
        entryAction("delete", `Delete ${name}`, () => remove(name, false)),
      );
    }
    item.addEventListener("click", () => choose(name));
    return item;
  }

  // Factory presets, then the user's own, each group in the plug-in's order.
  function renderList() {
    const names = presetManager.getPresetList();
    const factory = names.filter(isFactory);
    const user = names.filter((name) => !isFactory(name));
    const children = [];
    if (factory.length > 0) children.push(groupHeading("Factory \u00b7 read-only"));
    for (const name of factory) children.push(listItem(name, children.length));
    if (user.length > 0) children.push(groupHeading("User"));
    for (const name of user) children.push(listItem(name, children.length));
    list.replaceChildren(...children);
    highlight(highlightedName);
  }

  const items = () => [...list.querySelectorAll(".preset-dropdown-item")];

  function highlight(name) {
    highlightedName = null;
    list.removeAttribute("aria-activedescendant");
    for (const item of items()) {
      const highlighted = name !== null && item.dataset.name === name;
      item.classList.toggle("highlighted", highlighted);
      if (highlighted) {
        highlightedName = name;
        list.setAttribute("aria-activedescendant", item.id);
      }
    }
  }

  function highlightedItem() {
    return items().find((item) => item.dataset.name === highlightedName) ?? null;
  }

  function scrollToItem(item, centre) {
    const top = item.offsetTop;
    const bottom = top + item.offsetHeight;
    const visibleHeight = list.clientHeight;
    if (centre) list.scrollTop = top - (visibleHeight - item.offsetHeight) / 2;
    else if (top < list.scrollTop) list.scrollTop = top;
    else if (bottom > list.scrollTop + visibleHeight) list.scrollTop = bottom - visibleHeight;
  }

  function listIsOpen() {
    return list.classList.contains("open");
  }

  // Opens under the name, read afresh, scrolled to the current preset.
  async function openList(byKeyboard) {
    listOpenedByKeyboard = byKeyboard;
    list.style.left = `${nameButton.offsetLeft + nameButton.offsetWidth / 2}px`;
    list.style.top = `${nameButton.offsetTop + nameButton.offsetHeight}px`;
    list.classList.add("open");
    showNameTooltip();
    nameButton.setAttribute("aria-expanded", "true");
    list.focus({ preventScroll: true });
    highlightedName = presetManager.getPresetList().find(isCurrent) ?? presetManager.getCurrentPreset();
    renderList();
    await presetManager.fetchList();
    if (!listIsOpen()) return;
    const item = highlightedItem() ?? items().find((entry) => isCurrent(entry.dataset.name)) ?? items()[0];
    if (item !== undefined) {
      highlight(item.dataset.name);
      scrollToItem(item, true);
    }
  }

  function closeList() {
    if (!listIsOpen()) return;
    const hadFocus = list.contains(document.activeElement);
    list.classList.remove("open");
    showNameTooltip();
    nameButton.setAttribute("aria-expanded", "false");
    if (hadFocus && listOpenedByKeyboard) nameButton.focus();
    else if (hadFocus) list.blur();
  }

  // The list closes once the plug-in has answered.
  async function choose(name) {
    await load(() => presetManager.loadPreset(name));
    closeList();
  }

  function moveHighlight(offset) {
    const all = items();
    if (all.length === 0) return;
    const index = all.findIndex((item) => item.dataset.name === highlightedName);
    const next = all[Math.min(all.length - 1, Math.max(0, index < 0 ? 0 : index + offset))];
    highlight(next.dataset.name);
    scrollToItem(next, false);
  }

  // What the focus returns to after a dialog opened from the list or the bar.
  const focusAfterDialog = (byKeyboard) => (byKeyboard ? nameButton : null);

  nameButton.addEventListener("click", (event) => {
    if (listIsOpen()) closeList();
    else openList(event.detail === 0);
  });

  nameButton.addEventListener("keydown", (event) => {
    if (event.key !== "ArrowDown" || listIsOpen()) return;
    event.preventDefault();
    openList(true);
  });

  list.addEventListener("keydown", (event) => {
    switch (event.key) {
      case "ArrowDown":
        moveHighlight(1);
        break;
      case "ArrowUp":
        moveHighlight(-1);
        break;
      case "Home":
        moveHighlight(-Infinity);
        break;
      case "End":
        moveHighlight(Infinity);
        break;
      case "Enter":
      case " ":
        if (highlightedName !== null) choose(highlightedName);
        break;
      case "F2":
        if (highlightedName !== null) rename(highlightedName, true);
        break;
      case "Delete":
        if (highlightedName !== null) remove(highlightedName, true);
        break;
      case "Escape":
        closeList();
        break;
      case "Tab":
        closeList();
        return;
      default:
        return;
    }
    event.preventDefault();
    event.stopPropagation();
  });

  document.addEventListener("keydown", (event) => {
    if (event.key === "Escape") closeList();
  });

  document.addEventListener("click", (event) => {
    const insideBar = event.target instanceof Element && event.target.closest(".preset-bar") !== null;
    if (!insideBar) closeList();
  });

  // ---- saving, renaming, deleting -------------------------------------------------

  // A user preset listed under this name in any letter case, or undefined.
  const userPresetLike = (name) =>
    presetManager.getPresetList().find((listed) => !isFactory(listed) && samePresetNameIgnoringCase(listed, name));

  // A factory preset's name is not offered: it cannot be saved over.
  function save(byKeyboard) {
    closeList();
    const current = presetManager.getCurrentPreset();
    nameDialog.ask({
      title: "Save preset",
      confirmLabel: "Save",
      initial: isFactory(current) ? "" : current,
      returnFocusTo: byKeyboard ? saveButton : null,
      check: (name) => {
        const problem = nameProblem(name, factoryNames);
        if (problem !== null) return problem;
        const existing = userPresetLike(name);
        if (existing === undefined) return null;
        return { question: `A user preset named ${quoted(existing)} exists. Replace it?`, confirmLabel: "Replace" };
      },
      submit: async (name) => {
        const replaced = userPresetLike(name);
        const answer = await presetManager.savePreset(name);
        if (!answer.success) return because("The preset could not be saved", answer.error);
        // The one it replaces differs only in letter case: it goes.
        if (replaced !== undefined && !samePresetName(replaced, answer.name)) await presetManager.deletePreset(replaced);
        notices.note(`Saved ${quoted(answer.name)}.`);
        return null;
      },
    });
  }

  function refuseFactory(name, action) {
    notices.error(`${quoted(name)} is a factory preset: it cannot be ${action}.`);
  }

  // Renaming follows saving's rules but never replaces another preset.
  function rename(oldName, byKeyboard) {
    if (isFactory(oldName)) {
      refuseFactory(oldName, "renamed");
      return;
    }
    closeList();
    nameDialog.ask({
      title: `Rename ${quoted(oldName)}`,
      confirmLabel: "Rename",
      initial: oldName,
      returnFocusTo: focusAfterDialog(byKeyboard),
      check: (name) => {
        const problem = nameProblem(name, factoryNames);
        if (problem !== null) return problem;
        const existing = userPresetLike(name);
        if (existing !== undefined && !samePresetNameIgnoringCase(existing, oldName)) {
          return `A user preset named ${quoted(existing)} exists. Choose another name.`;
        }
        return null;
      },
      submit: async (name) => {
        if (samePresetName(name, oldName)) return null;
        const answer = await presetManager.renamePreset(oldName, name);
        if (!answer.success) return because("The preset could not be renamed", answer.error);
        notices.note(`Renamed ${quoted(oldName)} to ${quoted(answer.name)}.`);
        return null;
      },
    });
  }

  async function remove(name, byKeyboard) {
    if (isFactory(name)) {
      refuseFactory(name, "deleted");
      return;
    }
    closeList();
    const agreed = await confirmDialog.confirm({
      heading: "Delete preset",
      question: `Delete the preset ${quoted(name)}? It cannot be brought back.`,
      confirmLabel: "Delete",
      returnFocusTo: focusAfterDialog(byKeyboard),
    });
    if (!agreed) return;
    const answer = await presetManager.deletePreset(name);
    if (answer.success) notices.note(`Deleted ${quoted(name)}.`);
    else notices.error(because(`The preset ${quoted(name)} could not be deleted`, answer.error));
  }

  saveButton.addEventListener("click", (event) => save(event.detail === 0));

  presetManager.initialize();
  return { presetManager, closeList };
}
