// Calls the editor's native functions by name, among those the editor says it
// offers. A name it does not offer fails at once and says so, instead of
// making a call that would never be answered.

export function nativeCaller(getNativeFunction, offeredNames) {
  const offered = new Set(offeredNames ?? []);
  const bound = new Map();
  return (name, ...args) => {
    if (!offered.has(name)) return Promise.reject(new Error(`the editor offers no ${name}`));
    if (!bound.has(name)) bound.set(name, getNativeFunction(name));
    return bound.get(name)(...args);
  };
}
