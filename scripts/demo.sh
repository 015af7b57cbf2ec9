#!/usr/bin/env bash
# make demo: the launcher's main job on the example bundle, under Wine.
#
# The steps (first the bundle checker on the example bundle, then the
# prefix, the bundle, the run, the report, and last the preview of
# launcher-check beside the real run) are those of scripts/demo.py, on the
# Wine bench of the tests (tests/wine/bench.py).
# With a display ($DISPLAY set and reachable) you answer the boxes yourself;
# without one it runs under an Xvfb of its own and answers them itself.
#   DEMO_PREFIX   another Wine prefix to use (default build/demo/prefix)
set -euo pipefail
cd "$(dirname "$0")/.."
exec python3 scripts/demo.py "$@"
