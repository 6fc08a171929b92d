#!/usr/bin/env bash
# The web page's main-thread cost at rest (measure_idle.js), with the tests'
# pinned puppeteer-core installed from tests/web/package-lock.json first.
# usage: benchmarks/web/measure_idle.sh [build/web/site]
set -euo pipefail
cd "$(dirname "$0")/../.."
[ -d tests/web/node_modules/puppeteer-core ] || npm ci --prefix tests/web --no-audit --no-fund
exec node benchmarks/web/measure_idle.js "${1:-build/web/site}"
