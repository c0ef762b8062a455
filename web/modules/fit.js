// One factor scales the whole page to the editor's window, up to the largest
// editor scale. A host may give the window other proportions than the page's,
// more room, or less than the smallest editor size: the page then fits inside
// it whole, centred on the paper, however small that makes it. The corner
// grip asks the editor for a new size, only between its smallest and largest
// scale. The design size and the scale limits are the editor's.
// Fitting as the page's modules start is soon enough: the editor shows the
// page only once it says it is ready, so no unscaled frame is ever seen.

let design = null;

function fitPageToWindow() {
  const { designWidth, designHeight, maximumScale } = design;
  const fitting = Math.min(window.innerWidth / designWidth, window.innerHeight / designHeight);
  const scale = fitting > 0 ? Math.min(fitting, maximumScale) : 1;
  const root = document.documentElement.style;
  root.setProperty("--page-scale", String(scale));
  root.setProperty("--page-left", `${Math.round((window.innerWidth - designWidth * scale) / 2)}px`);
  root.setProperty("--page-top", `${Math.round((window.innerHeight - designHeight * scale) / 2)}px`);
}

// `settings` are the editor's: { designWidth, designHeight, minimumScale, maximumScale }.
export function keepPageFitted(settings) {
  design = settings;
  const root = document.documentElement.style;
  root.setProperty("--design-width", `${settings.designWidth}px`);
  root.setProperty("--design-height", `${settings.designHeight}px`);
  fitPageToWindow();
  window.addEventListener("resize", fitPageToWindow);
}

// Screen pixels per page pixel: pointer travel is measured in page pixels.
export function pageScale() {
  return document.getElementById("app").getBoundingClientRect().width / design.designWidth || 1;
}

// The page's scale grows with the pointer's travel beyond the corner, within
// the editor's limits. Requests go one at a time, the newest waiting, as the
// window follows.
export function bindResizeGrip(setEditorScale) {
  const grip = document.getElementById("resizeGrip");

  grip.addEventListener("pointerdown", (event) => {
    if (event.button !== 0) return;
    event.preventDefault();
    grip.setPointerCapture(event.pointerId);

    const { designWidth, designHeight, minimumScale, maximumScale } = design;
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
        (moveEvent.screenX - startX) / (designWidth * startScale),
        (moveEvent.screenY - startY) / (designHeight * startScale),
      );
      wanted = Math.min(maximumScale, Math.max(minimumScale, startScale * (1 + grow)));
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
