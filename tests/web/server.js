// A loopback HTTP server that serves the page the way the plug-in's resource
// provider does: the web/ folder by URL path, "/" as the page itself, and
// JUCE's front-end library from the JUCE source tree (it is not kept in the
// repository).

import { createServer } from "node:http";
import { readFile } from "node:fs/promises";
import { existsSync } from "node:fs";
import { homedir } from "node:os";
import path from "node:path";
import { fileURLToPath } from "node:url";

const JUCE_VERSION = "8.0.6+ds-2";
const JUCE_INDEX_RELATIVE = "modules/juce_gui_extra/native/javascript/index.js";

export const WEB_ROOT = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "../../web");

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

function fileForUrlPath(urlPath) {
  if (urlPath === "/") return path.join(WEB_ROOT, "index.html");
  if (urlPath === "/js/juce/index.js") return juceIndexPath();

  const resolved = path.resolve(WEB_ROOT, `.${decodeURIComponent(urlPath)}`);
  return resolved.startsWith(WEB_ROOT + path.sep) ? resolved : null;
}

export async function startServer() {
  const juceIndex = juceIndexPath();
  if (!existsSync(juceIndex)) {
    throw new Error(`JUCE's front-end library is missing at ${juceIndex}; run scripts/setup.sh or set TOVREL_JUCE_DIR`);
  }

  const server = createServer(async (request, response) => {
    const urlPath = new URL(request.url, "http://127.0.0.1").pathname;
    const file = fileForUrlPath(urlPath);
    try {
      if (file === null) throw new Error("outside the page folder");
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
