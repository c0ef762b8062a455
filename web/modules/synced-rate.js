// With Sync on, the rate knob names the tempo division the engine plays
// instead of a rate. The editor names it, for the rate and the host's tempo,
// in its "syncedRate" event, and says whether the host gives a tempo at all
// (an editor that does not say is taken to have one).

function tooltipOf(division) {
  const tempo = `${division.name} at ${Number(division.bpm.toFixed(1))} bpm`;
  // Without a tempo from the host the engine plays at one it assumes; the
  // tooltip says so rather than pass it off as the host's.
  return division.hostTempoKnown === false ? `${tempo} (assumed: the host gives no tempo)` : tempo;
}

export function showSyncedRate(rateKnob, sync, backend) {
  let division = null;
  const showsDivision = () => sync.plain() === 1 && division !== null;

  rateKnob.textInstead = () => (showsDivision() ? division.name : null);

  const show = () => {
    rateKnob.showText();
    rateKnob.valueText.title = showsDivision() ? tooltipOf(division) : "";
  };

  backend.addEventListener("syncedRate", (named) => {
    if (typeof named?.name !== "string" || typeof named.bpm !== "number") return;
    division = named;
    show();
  });
  sync.onChange(show);
}
