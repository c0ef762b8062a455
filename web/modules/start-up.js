// What the page tells the editor as it starts: it is ready once every control
// holds its first value, or after a short wait should one never come, and the
// editor shows it only then.

const PAGE_READY_FALLBACK_MS = 1500;

export function announceWhenReady(parameters, backend) {
  let sent = false;
  const fallback = setTimeout(send, PAGE_READY_FALLBACK_MS);

  function send() {
    if (sent) return;
    sent = true;
    clearTimeout(fallback);
    // Reading the layout applies the first values' styles before transitions return.
    document.documentElement.getBoundingClientRect();
    document.documentElement.classList.remove("starting");
    backend.emitEvent("pageReady", {});
  }

  for (const parameter of parameters.values()) {
    parameter.onChange(() => {
      if ([...parameters.values()].every((p) => p.hasValue())) send();
    });
  }
}

// The build's version, as the editor reports it.
export function showVersion(initialisationData) {
  const version = [initialisationData.tovrelVersion ?? []].flat()[0];
  if (version) document.getElementById("versionLabel").textContent = `v${version}`;
}
