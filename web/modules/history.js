// Undo and redo of the user's own changes. Each gesture is one step: a drag,
// a burst of wheel notches or keys, a menu choice, a switch, a reset, a preset
// load, a compare slot switch. Values that arrive without the page having
// asked for them (the host's automation, its own controls) make no step.
// Undoing a step sets each parameter it changed back to its value before it,
// redoing sets them to their values after it, each as one gesture of its own
// so the host records it as the user's. The history lives as long as the page
// and is saved nowhere.

const MAX_STEPS = 200;

export class History {
  // `parameters`: id → Parameter.
  constructor(parameters) {
    this.parameters = parameters;
    this.undoSteps = [];
    this.redoSteps = [];
    this.listeners = [];
    this.pendingGestures = [];
  }

  // A step is { label, undo(), redo() }; undo and redo may return promises.
  record(step) {
    this.undoSteps.push(step);
    if (this.undoSteps.length > MAX_STEPS) this.undoSteps.shift();
    this.redoSteps = [];
    this.changed();
  }

  // Records the changes of one gesture, [{ parameter, before, after }],
  // leaving out those that came back to where they started. `preset`, when
  // the gesture also changed the current preset, brings the one before back
  // on undo ({ undo(), redo() }).
  recordChanges(label, changes, preset = null) {
    const moved = changes.filter(({ parameter, before, after }) => !parameter.sameValue(before, after));
    if (moved.length === 0) return;
    this.record({
      label,
      undo: () => {
        [...moved].reverse().forEach(({ parameter, before }) => parameter.setAsGesture(before));
        return preset?.undo();
      },
      redo: () => {
        moved.forEach(({ parameter, after }) => parameter.setAsGesture(after));
        return preset?.redo();
      },
    });
  }

  snapshot() {
    return new Map([...this.parameters.values()].map((parameter) => [parameter.id, parameter.plain()]));
  }

  // Runs an operation that moves parameters in the plug-in (a preset load)
  // and keeps what it moved as one step, when it answers with success. The
  // plug-in sends the new values before its answer. `presets` ({ keep(),
  // restore(kept) }) keeps the current preset before and after, so an undo
  // shows the preset that was current before the load, not the loaded one
  // marked modified (which Save would then overwrite with other values).
  async capture(label, operation, presets = null) {
    const before = this.snapshot();
    const presetBefore = await presets?.keep();
    const answer = await operation();
    if (answer?.success === true) {
      const after = this.snapshot();
      const presetAfter = await presets?.keep();
      const kept = presetBefore !== undefined && presetAfter !== undefined;
      this.recordChanges(
        label,
        [...this.parameters.values()].map((parameter) => ({
          parameter,
          before: before.get(parameter.id),
          after: after.get(parameter.id),
        })),
        kept ? { undo: () => presets.restore(presetBefore), redo: () => presets.restore(presetAfter) } : null,
      );
    }
    return answer;
  }

  // A control whose gesture may still be waiting for its burst to end:
  // { isOpen(), close() }. An undo or redo first closes it, so it is a step.
  addPendingGesture(gesture) {
    this.pendingGestures.push(gesture);
  }

  closePendingGestures() {
    for (const gesture of this.pendingGestures) if (gesture.isOpen()) gesture.close();
  }

  canUndo() {
    return this.undoSteps.length > 0 || this.pendingGestures.some((gesture) => gesture.isOpen());
  }

  canRedo() {
    return this.redoSteps.length > 0;
  }

  nextUndoLabel() {
    return this.undoSteps.at(-1)?.label ?? null;
  }

  nextRedoLabel() {
    return this.redoSteps.at(-1)?.label ?? null;
  }

  async undo() {
    this.closePendingGestures();
    const step = this.undoSteps.pop();
    if (step === undefined) return false;
    this.redoSteps.push(step);
    this.changed();
    await step.undo();
    return true;
  }

  async redo() {
    this.closePendingGestures();
    const step = this.redoSteps.pop();
    if (step === undefined) return false;
    this.undoSteps.push(step);
    this.changed();
    await step.redo();
    return true;
  }

  onChange(listener) {
    this.listeners.push(listener);
  }

  changed() {
    this.listeners.forEach((listener) => listener());
  }
}
