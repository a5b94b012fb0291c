# Shared by tools/run and tools/test: install what is missing, configure and build.
# Sourced, not executed.

TELLURIX_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
TELLURIX_PACKAGES="build-essential cmake ninja-build pkg-config ccache libwxgtk3.2-dev libgtest-dev libgmock-dev \
libbenchmark-dev libpugixml-dev libaravis-dev libusb-1.0-0-dev libopencv-dev xvfb xauth xdotool fonts-dejavu-core \
imagemagick"

tellurix_install_packages() {
    local missing=""
    for p in $TELLURIX_PACKAGES; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing="$missing $p"
    done
    [ -z "$missing" ] && return 0
    if [ "$(id -u)" != 0 ]; then
        echo "Missing packages:$missing" >&2
        echo "Run as root:  apt-get update && apt-get install -y$missing" >&2
        exit 1
    fi
    echo "Installing:$missing"
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -q
    apt-get install -y -q $missing
}

# tellurix_build <build dir> <cmake args...>
tellurix_build() {
    local dir=$1
    shift
    if [ ! -f "$dir/build.ninja" ]; then
        cmake -S "$TELLURIX_ROOT" -B "$dir" -G Ninja "$@"
    fi
    cmake --build "$dir" -j "$(nproc)"
}

# Starts an Xvfb server on a free display and exports DISPLAY; the server stops when the script exits.
tellurix_start_xvfb() {
    local n=99
    while [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ]; do n=$((n + 1)); done
    Xvfb ":$n" -screen 0 1600x1200x24 -nolisten tcp >/dev/null 2>&1 &
    TELLURIX_XVFB_PID=$!
    trap 'kill $TELLURIX_XVFB_PID 2>/dev/null' EXIT
    export DISPLAY=":$n"
    for _ in $(seq 50); do
        [ -e "/tmp/.X11-unix/X$n" ] && return 0
        sleep 0.1
    done
    echo "Xvfb did not start on :$n" >&2
    exit 1
}
