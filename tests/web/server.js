// A loopback HTTP server that serves the page the way the plug-in's resource
// provider does: the files of the editor's list (cmake/WebFiles.cmake) by
// their URL path under web/, and no others, "/" as the page itself, the web
// fonts the build makes (cmake/WebFonts.cmake) from the build folder, and
// JUCE's front-end library from the JUCE source tree (it is not kept in the
// repository). Where the build folder has no fonts yet, the server makes them
// itself, with the build's own rule, into a folder under the system's
// temporary folder, once for every test file.

import { createServer } from "node:http";
import { readFile, mkdtemp, rename, rm } from "node:fs/promises";
import { existsSync, readFileSync } from "node:fs";
import { execFileSync } from "node:child_process";
import { createHash } from "node:crypto";
import { homedir, tmpdir } from "node:os";
import path from "node:path";
import { fileURLToPath } from "node:url";

const JUCE_VERSION = "8.0.6+ds-2";
const JUCE_INDEX_RELATIVE = "modules/juce_gui_extra/native/javascript/index.js";

const REPOSITORY = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "../..");
export const WEB_ROOT = path.join(REPOSITORY, "web");
const WEB_FILES_LIST = path.join(REPOSITORY, "cmake/WebFiles.cmake");
export const WEB_FONTS_RULE = path.join(REPOSITORY, "cmake/WebFonts.cmake");
const BUILD_DIR = process.env.TOVREL_BUILD_DIR ? path.resolve(process.env.TOVREL_BUILD_DIR) : path.join(REPOSITORY, "build");
const JUCE_INDEX_URL_PATH = "/js/juce/index.js";

// A list the build sets in one of its CMake files, `set(NAME item item ...)`.
function cmakeList(file, name) {
  const text = readFileSync(file, "utf8").replace(/#.*$/gm, "");
  const list = text.match(new RegExp(`set\\(\\s*${name}\\s+([^)]*)\\)`));
  if (list === null) throw new Error(`${file} sets no ${name}`);
  return list[1].split(/\s+/).filter(Boolean);
}

// The URL paths the editor serves from web/, read from the list the build
// compiles them in from.
export function webFileUrlPaths() {
  return cmakeList(WEB_FILES_LIST, "TOVREL_WEB_FILES").map((file) => `/${file}`);
}

// The URL paths of the web fonts, relative to the folder they are made in.
export function webFontUrlPaths() {
  return cmakeList(WEB_FONTS_RULE, "TOVREL_WEB_FONT_FILES").map((file) => `/${file}`);
}

// The folder holding the web fonts: the build's, or one made for these tests.
async function webFontFolder() {
  const fonts = webFontUrlPaths();
  const hasFonts = (folder) => fonts.every((font) => existsSync(path.join(folder, font)));
  const built = path.join(BUILD_DIR, "web");
  if (hasFonts(built)) return built;

  const rule = readFileSync(WEB_FONTS_RULE);
  const made = path.join(tmpdir(), `tovrel-web-fonts-${createHash("sha256").update(rule).digest("hex").slice(0, 16)}`);
  if (hasFonts(made)) return made;
  // Made aside and moved in whole: test files start their servers at the same time.
  const making = await mkdtemp(`${made}-making-`);
  try {
    execFileSync("cmake", [`-DTOVREL_WEB_FONT_DIR=${making}`, "-P", WEB_FONTS_RULE], { stdio: ["ignore", "ignore", "pipe"] });
    await rename(making, made).catch(() => {});
  } finally {
    await rm(making, { recursive: true, force: true });
  }
  if (!hasFonts(made)) throw new Error(`cmake/WebFonts.cmake made no fonts in ${made}`);
  return made;
}

const MIME_TYPES = {
  ".html": "text/html",
  ".css": "text/css",
  ".js": "text/javascript",
  ".jpg": "image/jpeg",
  ".png": "image/png",
  ".woff2": "font/woff2",
};

export function juceIndexPath() {
  const juceDir =
    process.env.TOVREL_JUCE_DIR ||
    path.join(
      process.env.TOVREL_CACHE ||
        path.join(process.env.XDG_CACHE_HOME || path.join(homedir(), ".cache"), "tovrel"),
      `juce-${JUCE_VERSION}`,
    );
  return path.join(juceDir, JUCE_INDEX_RELATIVE);
}

function fileForUrlPath(urlPath, served, fonts) {
  const wanted = urlPath === "/" ? "/index.html" : decodeURIComponent(urlPath);
  if (wanted === JUCE_INDEX_URL_PATH) return juceIndexPath();
  if (fonts.paths.has(wanted)) return path.join(fonts.folder, wanted);
  return served.has(wanted) ? path.join(WEB_ROOT, wanted) : null;
}

export async function startServer() {
  const juceIndex = juceIndexPath();
  if (!existsSync(juceIndex)) {
    throw new Error(`JUCE's front-end library is missing at ${juceIndex}; run scripts/setup.sh or set TOVREL_JUCE_DIR`);
  }

  const served = new Set(webFileUrlPaths());
  const fonts = { paths: new Set(webFontUrlPaths()), folder: await webFontFolder() };
  const server = createServer(async (request, response) => {
    const urlPath = new URL(request.url, "http://127.0.0.1").pathname;
    try {
      const file = fileForUrlPath(urlPath, served, fonts);
      if (file === null) throw new Error("not a file the editor serves");
      const body = await readFile(file);
      const type = MIME_TYPES[path.extname(file)] ?? "application/octet-stream";
      response.writeHead(200, { "Content-Type": type, "Cache-Control": "no-store" });
      response.end(body);
    } catch {
      response.writeHead(404, { "Content-Type": "text/plain" });
      response.end(`Resource not found: ${urlPath}`);
    }
  });

  await new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));
  const { port } = server.address();
  return {
    url: `http://127.0.0.1:${port}`,
    close: () => new Promise((resolve) => server.close(resolve)),
  };
}
