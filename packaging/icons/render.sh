#!/usr/bin/env bash
# Renders the PNG sizes of each program's icon from its SVG (needs rsvg-convert, Debian's librsvg2-bin).
# Run it after changing an SVG and commit the PNGs with it; the build installs both as they are.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")"
for svg in *.svg; do
    name=${svg%.svg}
    for size in 48 64 128 256; do
        mkdir -p "${size}x${size}"
        rsvg-convert -w "$size" -h "$size" "$svg" -o "${size}x${size}/$name.png"
    done
done
