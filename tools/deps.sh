#!/bin/sh
# Installs the Debian packages that building, running and testing Glintwell
# need, with sudo when not root. Packages already present are left alone.
# The Wayland tests run a headless GNOME session: mutter, PipeWire and
# WirePlumber, with a stand-in portal made with python3-dbusmock, and once
# against the desktop's own portal (xdg-desktop-portal with its GNOME
# backend, which brings GTK 4 and libadwaita).
set -eu
packages="cmake ninja-build g++ pkg-config qt6-base-dev libx11-dev libxcb1-dev
  libxcb-shm0-dev libxcb-damage0-dev libxcb-xinput-dev xvfb xauth x11-utils xdotool
  openbox poppler-utils
  dpkg-dev file desktop-file-utils fonts-dejavu-core fonts-liberation2
  libcfitsio-dev qt6-image-formats-plugins
  libpipewire-0.3-dev qt6-wayland mutter pipewire wireplumber dbus python3-dbusmock python3-gi
  xdg-desktop-portal xdg-desktop-portal-gnome"
missing=""
for p in $packages; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing="$missing $p"
done
[ -z "$missing" ] && exit 0
if [ "$(id -u)" -eq 0 ]; then sudo=""; else sudo="sudo"; fi
echo "Installing:$missing"
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends $missing
