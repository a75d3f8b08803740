#!/usr/bin/env bash
# Builds OpenCV's core and imgproc modules as static libraries from Debian's own source package,
# the same source as Debian's libopencv-*-dev, for one target:
#   scripts/build-opencv.sh linux     64-bit Linux with Debian's gcc, position-independent code,
#                                     to be linked into libQuorbel.so (the default)
#   scripts/build-opencv.sh windows   64-bit Windows with mingw-w64 (posix threads)
# and installs them into a cache folder keyed by the OpenCV version, the compiler and the build
# options (QUORBEL_CACHE, default /var/cache/quorbel). Does nothing when that folder is complete.
# Prints the install prefix on stdout. Both targets build the same source with the same code
# generation, so that the library takes the same OpenCV code paths everywhere.
set -euo pipefail
target=${1:-linux}
case "$target" in
  linux) helpers=common.sh ;;
  windows) helpers=windows/common.sh ;;  # the Windows toolchain file and compiler_id
  *) echo "usage: $0 [linux|windows]" >&2; exit 2 ;;
esac
# shellcheck source=scripts/windows/common.sh
source "$(dirname "${BASH_SOURCE[0]}")/$helpers"

# The one OpenCV version the test suite has verified (cmake/QuorbelOpenCV.cmake names the same).
verified_version=4.6.0
opencv_version=$(apt-cache policy libopencv-core-dev | awk '$1 == "Candidate:" { print $2 }')
[[ -n "$opencv_version" && "$opencv_version" != "(none)" ]] ||
  die "no candidate version of libopencv-core-dev; run apt-get update"
upstream_version=${opencv_version%%+*}
upstream_version=${upstream_version#*:}
[[ "$upstream_version" == "$verified_version" ]] ||
  die "this system's OpenCV source is $opencv_version; only $verified_version is verified"

# shellcheck disable=SC2054 # BUILD_LIST takes a comma-separated list
options=(
  # Code generation as in Debian's Linux build: -O2, SSE2 baseline (SSE3 off), the same run-time
  # dispatch (SSE4.1 up to AVX-512), so that both platforms take the same code paths.
  -DCMAKE_BUILD_TYPE=Release -DCMAKE_C_FLAGS_RELEASE="-O2 -DNDEBUG"
  -DCMAKE_CXX_FLAGS_RELEASE="-O2 -DNDEBUG" -DCPU_BASELINE=SSE2 -DCPU_BASELINE_DISABLE=SSE3
  -DCPU_DISPATCH="SSE4_1;SSE4_2;AVX;FP16;AVX2;AVX512_SKX"
  -DBUILD_LIST=core,imgproc
  -DBUILD_SHARED_LIBS=OFF
  -DBUILD_TESTS=OFF -DBUILD_PERF_TESTS=OFF -DBUILD_EXAMPLES=OFF -DBUILD_opencv_apps=OFF
  -DBUILD_DOCS=OFF -DBUILD_JAVA=OFF -DBUILD_opencv_python2=OFF -DBUILD_opencv_python3=OFF
  -DBUILD_opencv_world=OFF -DOPENCV_GENERATE_PKGCONFIG=OFF -DENABLE_PRECOMPILED_HEADERS=OFF
  # Debian's tree carries no bundled third-party code: every bundled library is off; zlib is a
  # static one of the target (below), so that the library needs no zlib at run time.
  -DBUILD_ZLIB=OFF -DBUILD_PNG=OFF -DBUILD_JPEG=OFF -DBUILD_TIFF=OFF -DBUILD_WEBP=OFF
  -DBUILD_OPENJPEG=OFF -DBUILD_JASPER=OFF -DBUILD_OPENEXR=OFF -DBUILD_PROTOBUF=OFF
  -DBUILD_IPP_IW=OFF -DBUILD_ITT=OFF -DBUILD_TBB=OFF
  # No parallel backend: OpenCV runs every operation on the calling thread, so the library
  # creates no threads (measured in docs/building.md), and loads no parallel plugin at run time.
  -DWITH_IPP=OFF -DWITH_TBB=OFF -DWITH_OPENMP=OFF -DWITH_PTHREADS_PF=OFF
  -DPARALLEL_ENABLE_PLUGINS=OFF -DWITH_OPENCL=OFF
  -DWITH_CUDA=OFF -DWITH_EIGEN=OFF -DWITH_LAPACK=OFF -DWITH_ITT=OFF -DWITH_PROTOBUF=OFF
  -DWITH_ADE=OFF -DWITH_QUIRC=OFF -DWITH_CAROTENE=OFF -DWITH_VA=OFF -DWITH_VA_INTEL=OFF
  -DWITH_PNG=OFF -DWITH_JPEG=OFF -DWITH_TIFF=OFF -DWITH_WEBP=OFF -DWITH_OPENJPEG=OFF
  -DWITH_JASPER=OFF -DWITH_OPENEXR=OFF -DWITH_IMGCODEC_HDR=OFF -DWITH_IMGCODEC_SUNRASTER=OFF
  -DWITH_IMGCODEC_PXM=OFF -DWITH_IMGCODEC_PFM=OFF -DWITH_GDAL=OFF -DWITH_GDCM=OFF
  -DWITH_FFMPEG=OFF -DWITH_GSTREAMER=OFF -DWITH_MSMF=OFF -DWITH_DSHOW=OFF -DWITH_1394=OFF
  -DWITH_V4L=OFF -DWITH_WIN32UI=OFF -DWITH_GTK=OFF -DWITH_QT=OFF -DWITH_OPENGL=OFF
  -DWITH_VTK=OFF -DWITH_DIRECTX=OFF -DWITH_OPENCL_D3D11_NV=OFF -DWITH_OBSENSOR=OFF
)
if [[ "$target" == windows ]]; then
  mingw_root=/usr/$QUORBEL_TRIPLET
  options+=(-DCMAKE_TOOLCHAIN_FILE="$QUORBEL_TOOLCHAIN_FILE"
            -DZLIB_LIBRARY="$mingw_root/lib/libz.a" -DZLIB_INCLUDE_DIR="$mingw_root/include")
  key_file=$QUORBEL_TOOLCHAIN_FILE
  compiler=$(compiler_id)
else
  # Debian's gcc whatever compiler the project is built with: clang-built programs (fuzzers,
  # sanitizers) link it as they linked Debian's own gcc-built OpenCV. Objects are
  # position-independent so that they can go into the shared library.
  options+=(-DCMAKE_C_COMPILER=/usr/bin/gcc -DCMAKE_CXX_COMPILER=/usr/bin/g++
            -DCMAKE_POSITION_INDEPENDENT_CODE=ON
            -DZLIB_LIBRARY=/usr/lib/x86_64-linux-gnu/libz.a -DZLIB_INCLUDE_DIR=/usr/include)
  key_file=/dev/null
  # The package of the compiler itself (g++-12, not the g++ that points to it), so that an
  # update of the compiler makes a new build.
  compiler_package="g++-$(/usr/bin/g++ -dumpversion)"
  compiler_version=$(dpkg-query -W -f='${Version}' "$compiler_package" 2>/dev/null) ||
    compiler_version=$(/usr/bin/g++ -dumpfullversion)
  compiler=$(printf 'gcc-%s' "$compiler_version" | tr -c 'A-Za-z0-9.+_\n-' '_')
fi
key_material=$(printf '%s\n' "${options[@]}"; cat "$key_file")
prefix="$QUORBEL_CACHE/opencv-$opencv_version-$compiler-$(short_hash <<<"$key_material")"
marker="$prefix/.quorbel-complete"

lock_cache opencv
if [[ -f "$marker" ]]; then
  log "OpenCV $opencv_version for $target: cached in $prefix"
  printf '%s\n' "$prefix"
  exit 0
fi

# apt-get source needs a deb-src entry. Derive one from the machine's own deb entries of this
# release (same URIs, suites, components and keyring) unless one exists already.
ensure_deb_src() {
  if apt-cache showsrc opencv 2>/dev/null | grep -q '^Package: opencv'; then
    return
  fi
  local codename
  codename=$(. /etc/os-release && printf '%s' "$VERSION_CODENAME")
  local sources=() lists=() file
  for file in /etc/apt/sources.list.d/*.sources; do
    [[ -f "$file" && "$file" != */quorbel-deb-src.sources ]] && sources+=("$file")
  done
  for file in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
    [[ -f "$file" && "$file" != */quorbel-deb-src.list ]] && lists+=("$file")
  done
  local derived=""
  if ((${#sources[@]})); then
    derived=$(awk -v codename="$codename" '
      function flush() {
        if (stanza != "" && isdeb && ours && enabled) printf "%s\n", stanza
        stanza = ""; isdeb = 0; ours = 0; enabled = 1
      }
      BEGIN { enabled = 1 }
      /^[ \t]*$/ { flush(); next }
      /^#/ { next }
      {
        line = $0
        if (tolower($1) == "types:") {
          for (i = 2; i <= NF; i++) if ($i == "deb") isdeb = 1
          line = "Types: deb-src"
        } else if (tolower($1) == "suites:") {
          for (i = 2; i <= NF; i++) if ($i == codename || index($i, codename "-") == 1) ours = 1
        } else if (tolower($1) == "enabled:" && tolower($2) == "no") {
          enabled = 0
        }
        stanza = stanza line "\n"
      }
      END { flush() }
    ' "${sources[@]}")
  fi
  # The one-line entries only when the deb822 ones gave nothing: a machine may name one mirror
  # both ways (debootstrap writes sources.list, an image adds debian.sources with Signed-By), and
  # two deb-src entries of one source with different Signed-By values make apt refuse them all.
  local added
  if [[ -n "$derived" ]]; then
    added=/etc/apt/sources.list.d/quorbel-deb-src.sources
  elif ((${#lists[@]})); then
    added=/etc/apt/sources.list.d/quorbel-deb-src.list
    derived=$(awk -v codename="$codename" '
      $1 == "deb" {
        suite = ""
        for (i = 2; i <= NF; i++) {
          if ($i ~ /^\[/) { while ($i !~ /\]$/) i++; continue }
          suite = $(i + 1); break
        }
        if (suite == codename || index(suite, codename "-") == 1) {
          sub(/^deb/, "deb-src"); print
        }
      }
    ' "${lists[@]}")
  fi
  [[ -n "$derived" ]] || die "no deb entry of $codename to derive a deb-src entry from"
  printf '%s\n' "$derived" | as_root tee "$added" >/dev/null
  log "added deb-src entries derived from the deb entries of $codename"
  # An entry apt cannot use is taken away again, so that the machine's apt keeps working.
  if ! apt_get update -qq || ! apt-cache showsrc opencv 2>/dev/null | grep -q '^Package: opencv'; then
    as_root rm -f "$added"
    die "the source package opencv is unknown to apt even with deb-src entries ($added removed)"
  fi
}

ensure_deb_src
work=$(mktemp -d "${TMPDIR:-/tmp}/quorbel-opencv.XXXXXX")
trap 'rm -rf "$work"' EXIT
log "fetching the source of opencv $opencv_version"
(cd "$work" && apt-get source -qq -o APT::Sandbox::User=root --download-only "opencv=$opencv_version" >&2)
dpkg-source -x "$work"/opencv_"${opencv_version#*:}".dsc "$work/src" >/dev/null 2>&1 ||
  die "unpacking the source of opencv failed"

rm -rf "$prefix"
log "building OpenCV $upstream_version core and imgproc for $target with $QUORBEL_JOBS jobs"
start=$SECONDS
# The build sees no compiler or flags of the caller's environment: the cache key covers it all.
env -u CC -u CXX -u CFLAGS -u CXXFLAGS -u CPPFLAGS -u LDFLAGS \
  cmake -S "$work/src" -B "$work/build" -G Ninja -Wno-dev -DCMAKE_INSTALL_PREFIX="$prefix" \
  "${options[@]}" >"$work/configure.log" 2>&1 ||
  { tail -n 40 "$work/configure.log" >&2; die "configuring OpenCV failed"; }
cmake --build "$work/build" --parallel "$QUORBEL_JOBS" >"$work/build.log" 2>&1 ||
  { tail -n 40 "$work/build.log" >&2; die "building OpenCV failed"; }
cmake --install "$work/build" >"$work/install.log" 2>&1 ||
  { tail -n 40 "$work/install.log" >&2; die "installing OpenCV failed"; }
cp "$work/configure.log" "$prefix/quorbel-configure.log"
# Written last: a prefix without it is an interrupted build and is redone.
printf 'opencv %s\ntarget %s\ncompiler %s\nbuilt in %d s\n' "$opencv_version" "$target" \
  "$compiler" $((SECONDS - start)) >"$marker"
log "OpenCV built in $((SECONDS - start)) s: $prefix"
printf '%s\n' "$prefix"
