// Which presets are the factory's, asked of the plug-in once for each name.

export class FactoryPresets {
  constructor(presetManager) {
    this.presetManager = presetManager;
    this.known = new Map();
  }

  async learn(names) {
    const unknown = names.filter((name) => !this.known.has(name));
    const answers = await Promise.all(unknown.map((name) => this.presetManager.isFactoryPreset(name)));
    unknown.forEach((name, i) => this.known.set(name, answers[i] === true));
  }

  // False for a name not learned yet.
  has(name) {
    return this.known.get(name) === true;
  }

  // The factory preset `name` would be taken for, in any letter case, or null:
  // "default" beside "Default" would be two presets no one could tell apart.
  async nameLike(name) {
    const lowerName = name.toLowerCase();
    for (const [listed, isFactory] of this.known) {
      if (isFactory && listed.toLowerCase() === lowerName) return listed;
    }
    return (await this.presetManager.isFactoryPreset(name)) === true ? name : null;
  }
}
