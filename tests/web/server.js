// A loopback HTTP server that serves the page the way the plug-in's resource
// provider does: the files of the editor's list (cmake/WebFiles.cmake) by
// their URL path under web/, and no others, "/" as the page itself, and
// JUCE's front-end library from the JUCE source tree (it is not kept in the
// repository).

import { createServer } from "node:http";
import { readFile } from "node:fs/promises";
import { existsSync, readFileSync } from "node:fs";
import { homedir } from "node:os";
import path from "node:path";
import { fileURLToPath } from "node:url";

const JUCE_VERSION = "8.0.6+ds-2";
const JUCE_INDEX_RELATIVE = "modules/juce_gui_extra/native/javascript/index.js";

const REPOSITORY = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "../..");
export const WEB_ROOT = path.join(REPOSITORY, "web");
const WEB_FILES_LIST = path.join(REPOSITORY, "cmake/WebFiles.cmake");
const JUCE_INDEX_URL_PATH = "/js/juce/index.js";

// The URL paths the editor serves from web/, read from the list the build
// compiles them in from.
export function webFileUrlPaths() {
  const list = readFileSync(WEB_FILES_LIST, "utf8").replace(/#.*$/gm, "");
  const files = list.match(/set\(\s*TOVREL_WEB_FILES\s+([^)]*)\)/);
  if (files === null) throw new Error(`${WEB_FILES_LIST} sets no TOVREL_WEB_FILES`);
  return files[1].split(/\s+/).filter(Boolean).map((file) => `/${file}`);
}

const MIME_TYPES = {
  ".html": "text/html",
  ".js": "text/javascript",
  ".jpg": "image/jpeg",
  ".png": "image/png",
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

function fileForUrlPath(urlPath, served) {
  const wanted = urlPath === "/" ? "/index.html" : decodeURIComponent(urlPath);
  if (wanted === JUCE_INDEX_URL_PATH) return juceIndexPath();
  return served.has(wanted) ? path.join(WEB_ROOT, wanted) : null;
}

export async function startServer() {
  const juceIndex = juceIndexPath();
  if (!existsSync(juceIndex)) {
    throw new Error(`JUCE's front-end library is missing at ${juceIndex}; run scripts/setup.sh or set TOVREL_JUCE_DIR`);
  }

  const served = new Set(webFileUrlPaths());
  const server = createServer(async (request, response) => {
    const urlPath = new URL(request.url, "http://127.0.0.1").pathname;
    try {
      const file = fileForUrlPath(urlPath, served);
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
