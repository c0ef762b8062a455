// Messages under the preset bar. A note (something went as asked) fades by
// itself after a few seconds; an error stays until the user does something:
// dismisses it, or presses or types anywhere else.

const NOTE_SHOWN_MS = 3500;

export function bindNotices() {
  const notice = document.getElementById("presetNotice");
  const text = document.getElementById("presetNoticeText");
  let fadeTimer = 0;

  function show(message, kind) {
    clearTimeout(fadeTimer);
    text.textContent = message;
    notice.dataset.kind = kind;
    // Read out at once for an error, when the reader is free for a note.
    notice.setAttribute("role", kind === "error" ? "alert" : "status");
    notice.classList.remove("fading");
    notice.hidden = false;
    if (kind === "note") fadeTimer = setTimeout(() => notice.classList.add("fading"), NOTE_SHOWN_MS);
  }

  function hide() {
    clearTimeout(fadeTimer);
    notice.hidden = true;
    notice.classList.remove("fading");
  }

  notice.addEventListener("transitionend", (event) => {
    if (event.target === notice && notice.classList.contains("fading")) hide();
  });
  document.getElementById("presetNoticeClose").addEventListener("click", hide);

  // A press or key anywhere but on the notice itself is the user moving on.
  const moveOn = (event) => {
    if (!notice.hidden && !notice.contains(event.target)) hide();
  };
  document.addEventListener("pointerdown", moveOn, true);
  document.addEventListener("keydown", moveOn, true);

  return {
    note: (message) => show(message, "note"),
    error: (message) => show(message, "error"),
    hide,
  };
}
