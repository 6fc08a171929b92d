#!/usr/bin/env bash
# Browser tests of the web page in Debian's chromium: builds libarchive for
# WebAssembly (once for the same Debian sources), the page (the web preset)
# and tessarin-headless (the release preset), installs the pinned
# puppeteer-core from tests/web/package-lock.json and runs
# tests/web/web_tests.js. The page is served on 127.0.0.1 by the test itself
# and the browser runs on a fresh profile; both go when the test ends. A
# failing picture comparison leaves its pictures in build/web/web-artifacts.
set -euo pipefail
cd "$(dirname "$0")/../.."

jobs=$(nproc)
bash scripts/build_web_archive.sh
cmake --preset web -DTESSARIN_WERROR=ON >/dev/null
cmake --build --preset web -j "$jobs"
cmake --preset release -DTESSARIN_WERROR=ON >/dev/null
cmake --build --preset release -j "$jobs" --target tessarin-headless tessarin-render
npm ci --prefix tests/web --no-audit --no-fund --loglevel=error
node tests/web/web_tests.js --site build/web/site --headless build/release/tessarin-headless \
    --artifacts build/web/web-artifacts
# The gallery: a site of tests/site/make_site_tree.py's tree, clicked through
# to the viewer, searched, its hostile pages loaded, its links checked
# (linkinator), its pages validated (html-validate, axe-core) and used by
# keyboard.
node tests/web/site_tests.js --render build/release/tessarin-render --headless build/release/tessarin-headless \
    --artifacts build/web/site-artifacts
# The whole pieces as the site's entry pages show them.
node tests/web/piece_tests.js --render build/release/tessarin-render
# The gallery of the real packs in ../shared/packs, as a phone shows it.
node tests/web/archive_tests.js --render build/release/tessarin-render
