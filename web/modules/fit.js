// One factor scales the whole page to the editor's window, up to 200 %. A
// host may give the window other proportions than the page's, or more room:
// the page then fits inside it, centred on the paper. The corner grip asks
// the editor for a new size.
// Fitting as the page's modules start is soon enough: the editor shows the
// page only once it says it is ready, so no unscaled frame is ever seen.

export const PAGE_WIDTH = 600;
export const PAGE_HEIGHT = 480;
const MIN_SCALE = 0.75;
const MAX_SCALE = 2;

export function fitPageToWindow() {
  const fitting = Math.min(window.innerWidth / PAGE_WIDTH, window.innerHeight / PAGE_HEIGHT);
  const scale = fitting > 0 ? Math.min(fitting, MAX_SCALE) : 1;
  const root = document.documentElement.style;
  root.setProperty("--page-scale", String(scale));
  root.setProperty("--page-left", `${Math.round((window.innerWidth - PAGE_WIDTH * scale) / 2)}px`);
  root.setProperty("--page-top", `${Math.round((window.innerHeight - PAGE_HEIGHT * scale) / 2)}px`);
}

export function keepPageFitted() {
  fitPageToWindow();
  window.addEventListener("resize", fitPageToWindow);
}

// Screen pixels per page pixel: pointer travel is measured in page pixels.
export function pageScale() {
  return document.getElementById("app").getBoundingClientRect().width / PAGE_WIDTH || 1;
}

// The page's scale grows with the pointer's travel beyond the corner, between
// 75 % and 200 %. Requests go one at a time, the newest waiting, as the
// window follows.
export function bindResizeGrip(setEditorScale) {
  const grip = document.getElementById("resizeGrip");

  grip.addEventListener("pointerdown", (event) => {
    if (event.button !== 0) return;
    event.preventDefault();
    grip.setPointerCapture(event.pointerId);

    const startScale = parseFloat(getComputedStyle(document.documentElement).getPropertyValue("--page-scale")) || 1;
    const startX = event.screenX, startY = event.screenY;
    let wanted = null, asking = false;

    const ask = () => {
      if (asking || wanted === null) return;
      asking = true;
      const scale = wanted;
      wanted = null;
      Promise.resolve(setEditorScale(scale)).catch(() => {}).finally(() => {
        asking = false;
        ask();
      });
    };

    const follow = (moveEvent) => {
      const grow = Math.max(
        (moveEvent.screenX - startX) / (PAGE_WIDTH * startScale),
        (moveEvent.screenY - startY) / (PAGE_HEIGHT * startScale),
      );
      wanted = Math.min(MAX_SCALE, Math.max(MIN_SCALE, startScale * (1 + grow)));
      ask();
    };

    const finish = () => {
      grip.removeEventListener("pointermove", follow);
      grip.removeEventListener("pointerup", finish);
      grip.removeEventListener("pointercancel", finish);
    };

    grip.addEventListener("pointermove", follow);
    grip.addEventListener("pointerup", finish);
    grip.addEventListener("pointercancel", finish);
  });
}
