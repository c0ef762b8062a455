// A continuous parameter's value as text. Hosts and the renderer write values
// the same way, on the same double arithmetic, so a value reads the same to
// the character wherever it is shown. `format` is the parameter's own:
// { scale, decimals, finerBelow, suffix, kiloSuffix }.

// The value counted in units of its last decimal place, rounded half up.
const digits = (value, decimals) => Math.floor(value * 10 ** decimals + 0.5);

export function valueText(plain, format) {
  let value = plain * format.scale;
  let { decimals, finerBelow, suffix } = format;

  // Values from a thousand read in thousands, with one decimal below ten.
  if (format.kiloSuffix !== "" && digits(value, decimals) >= 1000 * 10 ** decimals) {
    value /= 1000;
    decimals = 0;
    finerBelow = 10;
    suffix = format.kiloSuffix;
  }

  // Small values show one more decimal, so that each of their steps shows.
  const shown = finerBelow > 0 && digits(value, decimals + 1) < finerBelow * 10 ** (decimals + 1) ? decimals + 1 : decimals;
  const units = digits(value, shown);
  const perWhole = 10 ** shown;
  const fraction = shown > 0 ? `.${String(units % perWhole).padStart(shown, "0")}` : "";
  return `${Math.floor(units / perWhole)}${fraction}${suffix}`;
}
