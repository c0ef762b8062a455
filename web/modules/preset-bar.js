// The preset bar's view: the current preset's name, marked when modified and
// set smaller before it is cut short; the list under it, factory presets and
// the user's own apart, answering pointer and keys; and why a file did not
// load. Its model, over the plug-in's preset functions, is the PresetManager.

import { PresetManager } from "./preset-manager.js";
import { FactoryPresets } from "./factory-presets.js";

const NAME_FONT_SIZES = ["11px", "10px", "9px"];

const byId = (id) => document.getElementById(id);

// Returns what the save dialog works with: the manager, which presets are
// the factory's, and a way to close the list.
export function bindPresetBar(getNativeFunction) {
  const nameButton = byId("presetName");
  const nameText = nameButton.querySelector(".preset-name-text");
  const list = byId("presetDropdown");
  const notice = byId("presetNotice");
  const presetManager = new PresetManager({
    displayElement: nameText,
    prevButton: byId("prevPreset"),
    nextButton: byId("nextPreset"),
    loadButton: byId("loadPreset"),
    getNativeFunction,
    onPresetChanged: showPresetState,
    onPresetListUpdated: showPresetState,
    onLoadFailed: (reason) => showNotice(`The file was not loaded: ${reason}.`),
  });
  const factoryPresets = new FactoryPresets(presetManager);
  let nameTooltip = nameButton.title;
  let listUpdates = 0;
  let highlightedName = null;
  let listOpenedByKeyboard = false;

  function showPresetState() {
    showName();
    updateList();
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

  // Stays until the user's next press or key, whatever it does.
  function showNotice(text) {
    notice.textContent = text;
    notice.hidden = false;
  }

  function hideNotice() {
    notice.hidden = true;
  }

  document.addEventListener("pointerdown", hideNotice, true);
  document.addEventListener("keydown", hideNotice, true);

  // Factory presets, then the user's own, each group in the plug-in's order.
  async function updateList() {
    const update = ++listUpdates;
    const names = presetManager.getPresetList();
    await factoryPresets.learn(names);
    if (update === listUpdates) renderList(names);
  }

  function groupHeading(text) {
    const heading = document.createElement("div");
    heading.className = "preset-dropdown-group";
    heading.setAttribute("role", "presentation");
    heading.textContent = text;
    return heading;
  }

  function listItem(name, index, current) {
    const item = document.createElement("div");
    item.className = "preset-dropdown-item";
    item.id = `presetOption${index}`;
    item.textContent = name;
    item.dataset.name = name;
    item.setAttribute("role", "option");
    item.setAttribute("aria-selected", String(name === current));
    item.classList.toggle("active", name === current);
    item.addEventListener("click", () => choose(name));
    return item;
  }

  function renderList(names) {
    const current = presetManager.getCurrentPreset();
    const factory = names.filter((name) => factoryPresets.has(name));
    const user = names.filter((name) => !factoryPresets.has(name));
    const setApart = factory.length > 0 && user.length > 0;
    const children = [];
    [["Factory", factory], ["User", user]].forEach(([title, group]) => {
      if (setApart) children.push(groupHeading(title));
      for (const name of group) children.push(listItem(name, children.length, current));
    });
    list.replaceChildren(...children);
    highlight(highlightedName);
  }

  const items = () => [...list.querySelectorAll(".preset-dropdown-item")];

  function highlight(name) {
    highlightedName = null;
    list.removeAttribute("aria-activedescendant");
    for (const item of items()) {
      const highlighted = item.dataset.name === name;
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

  // Opens under the name, scrolled to the current preset.
  async function openList(byKeyboard) {
    listOpenedByKeyboard = byKeyboard;
    list.style.left = `${nameButton.offsetLeft + nameButton.offsetWidth / 2}px`;
    list.classList.add("open");
    showNameTooltip();
    nameButton.setAttribute("aria-expanded", "true");
    list.focus({ preventScroll: true });
    highlightedName = presetManager.getCurrentPreset();
    await updateList();
    const item = highlightedItem() ?? items()[0];
    if (item !== undefined && listIsOpen()) {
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
    await presetManager.loadPreset(name);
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
  });

  document.addEventListener("keydown", (event) => {
    if (event.key === "Escape") closeList();
  });

  document.addEventListener("click", (event) => {
    const insideBar = event.target instanceof Element && event.target.closest(".preset-bar") !== null;
    if (!insideBar) closeList();
  });

  presetManager.initialize();
  return { presetManager, factoryPresets, closeList };
}
