#!/usr/bin/env bash
# Installs the build into a fresh prefix, then builds the example against
# the installed library alone and checks that it finds what the installed
# tl-detect finds in a demo photograph.
#
#   install_test.sh BUILD_DIR SOURCE_DIR SANITIZED(ON/OFF) VERSION
set -euo pipefail
build=$1
source=$2
sanitized=$3
project_version=$4

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
prefix=$scratch/prefix

fail() { echo "install test: $*" >&2; exit 1; }

cmake --install "$build" --prefix "$prefix" > "$scratch/install.log" || fail "cmake --install failed"

for program in tl-detect tl-synth tl-train tl-eval tl-labels; do
  [[ -x $prefix/bin/$program ]] || fail "no bin/$program"
  grep -q '^\.TH' "$prefix/share/man/man1/$program.1" || fail "no man page of $program"
done
for file in share/tl-detect/parm_for_SVM20141113.bin share/doc/traffic_lights/README.md \
            share/doc/traffic_lights/LICENSE include/tl/core/detection.h include/tl/version.h \
            lib/cmake/TrafficLights/TrafficLightsConfig.cmake; do
  [[ -f $prefix/$file ]] || fail "no $file"
done
grep -q "Apache License" "$prefix/share/doc/traffic_lights/LICENSE" || fail "the licence is not Apache-2.0"
# Only the public headers of the core and the classifier file: none of the
# core's internals, none of the app's.
[[ ! -e $prefix/include/tl/app ]] || fail "the app's headers are installed"
if grep -rqE 'kScoreLanes|tabulatedOrientationBin|InstructionSet' "$prefix/include"; then
  fail "an internal declaration of the core is installed"
fi
# The Python module, where it was built: importable from the prefix.
if [[ -f $build/python/tl_detect$(/usr/bin/python3 -c 'import sysconfig; print(sysconfig.get_config_var("EXT_SUFFIX"))' 2>/dev/null) ]]; then
  module=$(find "$prefix" -name 'tl_detect*.so' | head -1)
  [[ -n $module ]] || fail "the tl_detect Python module is not installed"
  PYTHONPATH=$(dirname "$module") /usr/bin/python3 -c 'import tl_detect' ||
    fail "the installed tl_detect module cannot be imported"
fi
version=$("$prefix/bin/tl-detect" --version)
[[ $version == "tl-detect $project_version" ]] ||
  fail "tl-detect --version says \"$version\""

flags=()
if [[ $sanitized == ON ]]; then
  flags=(-DCMAKE_CXX_FLAGS=-fsanitize=address,undefined
         -DCMAKE_EXE_LINKER_FLAGS=-fsanitize=address,undefined)
fi
cmake -S "$source/examples" -B "$scratch/example" -DCMAKE_PREFIX_PATH="$prefix" "${flags[@]}" \
  > "$scratch/configure.log" 2>&1 || { cat "$scratch/configure.log"; fail "the example does not configure"; }
cmake --build "$scratch/example" -j 2 > "$scratch/build.log" 2>&1 ||
  { cat "$scratch/build.log"; fail "the example does not build"; }

# The image library's codecs and windows are modules that tl-detect loads
# when it needs them, never at start.
if ldd "$prefix/bin/tl-detect" | grep -E 'opencv_(imgcodecs|highgui)'; then
  fail "the installed tl-detect loads the image library's codecs or windows at start"
fi

# write_bmp FILE: a grey 64 x 48 BMP, which only the image library's codecs
# decode.
le32() {
  printf "$(printf '\\x%02x\\x%02x\\x%02x\\x%02x' $(($1 & 255)) $((($1 >> 8) & 255)) \
    $((($1 >> 16) & 255)) $((($1 >> 24) & 255)))"
}
write_bmp() {
  local width=64 height=48 pixels=$((64 * 48 * 3))
  { printf 'BM'; le32 $((54 + pixels)); le32 0; le32 54
    le32 40; le32 $width; le32 $height; printf '\x01\x00\x18\x00'; le32 0; le32 $pixels
    le32 2835; le32 2835; le32 0; le32 0
    head -c $pixels /dev/zero | tr '\0' '\140'; } > "$1"
}

# The installed tl-detect on a copy of the demo folder, with the installed
# classifier file, and a BMP named .jpg that needs its codec module.
work=$scratch/work
mkdir -p "$work/test data" "$work/result"
# (The demo's second photograph, in which the shipped file finds lights.)
cp "$source/demo/test data/0002.jpg" "$work/test data/0001.jpg"
write_bmp "$work/test data/0002.jpg"
cp "$prefix/share/tl-detect/parm_for_SVM20141113.bin" "$work/"
env -u DISPLAY -u WAYLAND_DISPLAY "$prefix/bin/tl-detect" "$work" --detections "$scratch/found.csv" \
  > "$scratch/detect.log" 2> "$scratch/detect.err" ||
  { cat "$scratch/detect.log" "$scratch/detect.err"; fail "the installed tl-detect failed"; }
grep -q '^current frame:0002.jpg;' "$scratch/detect.log" && [[ -s $work/result/0002.jpg ]] ||
  { cat "$scratch/detect.log" "$scratch/detect.err"; fail "the installed tl-detect cannot decode a BMP"; }
expected=$(tail -n +2 "$scratch/found.csv" | awk -F, '{print $6, $7, $8, $9}')
[[ -n $expected ]] || fail "tl-detect found nothing in the demo photograph"

found=$("$scratch/example/detect-one" "$work/test data/0001.jpg" | awk '{print $2, $3, $4, $5}')
[[ $found == "$expected" ]] || fail "the example found \"$found\", tl-detect \"$expected\""
echo "install test: the example built on the installed library finds what tl-detect finds"
