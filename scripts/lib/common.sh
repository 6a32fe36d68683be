# Shared settings of the scripts. Everything the scripts create lives outside the source tree unless a
# variable below points elsewhere.
ZV_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
ZV_STATE=${ZV_STATE:-${XDG_STATE_HOME:-$HOME/.local/state}/zentrivo-dev}
ZV_VENV=${ZV_VENV:-$ZV_STATE/synapse-venv}
ZV_BUILD_DIR=${ZV_BUILD_DIR:-$ZV_ROOT/build}

as_root() {
  if [[ $(id -u) -eq 0 ]]; then "$@"; else sudo "$@"; fi
}
