// The transport under the demo's title: play and stop, loop, bypass, the sound to play (a demo
// loop or the user's file, opened or dropped anywhere on the page), the tempo Sync follows, an
// output meter, and saving the current settings as a preset file.

const byId = (id) => document.getElementById(id);
const METER_FLOOR_DB = -60;

export function bindTransport({ audio, plugin, engine }) {
  const play = byId("play");
  const source = byId("source");
  const fileInput = byId("fileInput");
  const tempo = byId("tempo");
  const status = byId("status");
  const meter = byId("meter");
  const meterFills = [byId("meterLeft"), byId("meterRight")];

  const say = (text, isError = false) => {
    status.textContent = text;
    status.classList.toggle("error", isError);
  };
  const soundName = () => source.selectedOptions[0]?.textContent ?? "";

  // ---- the sound ----------------------------------------------------------------------------

  const loopNames = engine.demoLoopNames();
  source.replaceChildren(
    ...loopNames.map((name, index) => new Option(name, String(index))),
    Object.assign(new Option("Your file", "file"), { disabled: true }),
  );
  const fileOption = source.options[source.options.length - 1];

  source.addEventListener("change", () => {
    if (source.value === "file") return;
    audio.chooseLoop(Number(source.value));
    if (audio.playing) say(`Playing ${soundName()}.`);
  });

  async function useFile(file) {
    if (!file) return;
    say(`Decoding ${file.name}…`);
    try {
      await audio.useFile(file);
    } catch {
      say(`${file.name} could not be decoded: the browser does not read it as audio.`, true);
      return;
    }
    fileOption.textContent = file.name;
    fileOption.disabled = false;
    source.value = "file";
    say(audio.playing ? `Playing ${file.name}.` : `${file.name} is ready: press Play.`);
  }

  byId("openFile").addEventListener("click", () => fileInput.click());
  fileInput.addEventListener("change", () => {
    useFile(fileInput.files[0]);
    fileInput.value = "";
  });

  document.addEventListener("dragover", (event) => {
    if (!event.dataTransfer?.types.includes("Files")) return;
    event.preventDefault();
    document.body.classList.add("dropping");
  });
  document.addEventListener("dragleave", (event) => {
    if (event.relatedTarget === null) document.body.classList.remove("dropping");
  });
  document.addEventListener("drop", (event) => {
    document.body.classList.remove("dropping");
    if (!event.dataTransfer?.files.length) return;
    event.preventDefault();
    useFile(event.dataTransfer.files[0]);
  });

  // ---- playing --------------------------------------------------------------------------------

  const showPlaying = (playing) => {
    play.textContent = playing ? "Stop" : "Play";
    play.setAttribute("aria-pressed", String(playing));
  };

  play.addEventListener("click", async () => {
    if (audio.playing) {
      audio.stop();
      showPlaying(false);
      clearMeter();
      say("Stopped.");
      return;
    }
    showPlaying(true);
    try {
      await audio.play();
      say(`Playing ${soundName()}.`);
    } catch (error) {
      showPlaying(false);
      say(`The audio could not start: ${error.message}`, true);
    }
  });

  audio.on("ended", () => {
    showPlaying(false);
    clearMeter();
    say("Played to the end.");
  });

  byId("loop").addEventListener("change", (event) => audio.setLoop(event.target.checked));
  byId("bypass").addEventListener("change", (event) => {
    audio.setBypass(event.target.checked);
    if (audio.playing) say(event.target.checked ? "Bypassed: the dry sound." : `Playing ${soundName()}.`);
  });

  tempo.addEventListener("change", () => {
    const bpm = Number(tempo.value);
    if (!(bpm >= 20 && bpm <= 300)) {
      tempo.value = String(plugin.tempo);
      say("The tempo goes from 20 to 300 bpm.", true);
      return;
    }
    audio.setTempo(bpm);
  });

  // ---- the meter ------------------------------------------------------------------------------

  audio.on("level", ({ peaks }) => {
    if (!audio.playing) return;
    const decibels = peaks.map((peak) => Math.max(METER_FLOOR_DB, 20 * Math.log10(Math.max(peak, 1e-6))));
    decibels.forEach((db, c) => {
      meterFills[c].style.width = `${(100 * (db - METER_FLOOR_DB)) / -METER_FLOOR_DB}%`;
      meterFills[c].classList.toggle("hot", peaks[c] >= 1);
    });
    meter.setAttribute("aria-valuenow", String(Math.round(Math.max(...decibels))));
  });
  function clearMeter() {
    for (const fill of meterFills) fill.style.width = "0";
    meter.setAttribute("aria-valuenow", String(METER_FLOOR_DB));
  }

  // ---- presets as files ---------------------------------------------------------------------

  byId("savePresetFile").addEventListener("click", () => {
    const text = `${JSON.stringify(plugin.presetFile(), null, 2)}\n`;
    const link = document.createElement("a");
    link.href = URL.createObjectURL(new Blob([text], { type: "application/json" }));
    link.download = `${plugin.preset.name}.json`;
    link.click();
    setTimeout(() => URL.revokeObjectURL(link.href), 1000);
    say(`Saved the settings as ${link.download}.`);
  });
}
