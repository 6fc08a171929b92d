#!/bin/sh
# Rebuilds the art generators and rewrites every generated table in program/art/, the text font's,
# the demo art and the icon from its source. Run from anywhere; BUILD_DIR (default: a temporary directory)
# is where the generators are built.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$(mktemp -d)}
cmake -S "$root/tools" -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" --parallel >/dev/null
art=$root/program/art
"$build/make_glyph_atlas" "$art/glyphs.txt" "$art/glyph_atlas_table.cpp"
"$build/make_text_font" "$root/hosts/piece/text_font.txt" "$root/hosts/piece/text_font_table.cpp"
"$build/make_intro_logo" "$art/intro_logo.txt" "$art/intro_logo.cpp"
"$build/make_caption_font" "$art/caption_font.txt" "$art/caption_font_table.cpp"
"$build/draw_backdrop" "$art/backdrop.txt"
"$build/make_backdrop" "$art/backdrop.txt" "$art/backdrop_table.cpp"
"$build/make_exit_screen" "$art/exit_screen.txt" "$art/exit_screen.cpp"
"$build/make_demo_art" "$root/demo"
"$build/make_icon" "$root/desktop/tessarin.svg"
echo "art tables regenerated"
