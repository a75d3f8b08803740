#!/usr/bin/env bash
# Installs a quorbel wheel into a fresh virtual environment and calls all six functions from
# outside the source tree, checking their results, that the library came from the wheel and that
# no OpenCV or TBB library was loaded into the process. Installs only python3, python3-venv and
# python3-numpy (the wheel's one dependency, which the environment takes from Debian: there is
# no package index). CI runs it on a pristine Debian 12 through scripts/pristine-debian.sh;
# scripts/test.sh runs it on the wheel of scripts/wheel.sh.
#   scripts/check-wheel.sh WHEEL
set -euo pipefail
wheel=$(realpath "$1")
# shellcheck source=scripts/common.sh
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

packages=(python3 python3-venv python3-numpy)
missing=()
for package in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" ||
    missing+=("$package")
done
if ((${#missing[@]})); then
  log "installing ${missing[*]}"
  apt_get update -qq
  apt_get install -y -qq --no-install-recommends "${missing[@]}"
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/quorbel-wheel-check.XXXXXX")
trap 'rm -rf "$work"' EXIT
/usr/bin/python3 -m venv --system-site-packages "$work/venv"
"$work/venv/bin/python" -m pip install --quiet --no-index --no-cache-dir "$wheel"
cd "$work"
env -u QUORBEL_LIBRARY -u PYTHONPATH "$work/venv/bin/python" - <<'PYTHON'
import importlib.metadata
import os

import numpy as np

import quorbel

library = quorbel.library()._name
package = os.path.dirname(quorbel.__file__)
assert os.path.dirname(library) == package, f"{library} is not the wheel's library"
assert quorbel.__version__ == importlib.metadata.version("quorbel")
scripts = importlib.metadata.entry_points(group="console_scripts")
assert {entry.name: entry.value for entry in scripts}.get("quorbel") == "quorbel.cli:main"


def square(x0, y0, x1, y1):
    return [(x0, y0), (x1, y0), (x1, y1), (x0, y1)]


probabilities = np.zeros((128, 128), dtype=np.float32)
probabilities[40:60, 30:90] = 0.75
geometry = quorbel.MaskGeometry(
    mask_width=128, mask_height=128, image_width=512, image_height=512, roi_left=0, roi_top=0,
    roi_width=512, roi_height=512, mask_roi_left=0, mask_roi_top=0, mask_roi_width=128,
    mask_roi_height=128)
[(contour, score)] = quorbel.post_process_one_mask_for_semantic_seg(
    probabilities, geometry, threshold=0.5, min_mask_area=20, max_contours=8)
assert score == np.float32(0.75), score
assert contour.min(axis=0).tolist() == [120, 160] and contour.max(axis=0).tolist() == [356, 236]

# The closing with an even kernel moves the region by (1, 1).
[(merged, _, _)] = quorbel.post_process_contour_merge(
    [square(10, 10, 29, 29), square(35, 10, 54, 29)], labels=[1, 2], scores=[0.5, 0.7],
    priorities=[0, 0], width=100, height=100, kernel_size=6)
assert merged.min(axis=0).tolist() == [11, 11] and merged.max(axis=0).tolist() == [55, 30]

[same, apart] = quorbel.post_process_contour_shortest_distance_and_iou_ios(
    [square(2, 2, 5, 5), square(10, 2, 12, 4)], square(2, 2, 5, 5), width=20, height=20)
assert (same.iou, apart.shortest_distance, apart.delta_x, apart.delta_y) == (1.0, 5.0, 5, 0)

organ = quorbel.post_process_complete_organ_or_prune_lesion_contour(
    square(2, 2, 5, 5), [square(5, 2, 8, 5)], width=20, height=20, complete_organ=True)
assert organ.min(axis=0).tolist() == [2, 2] and organ.max(axis=0).tolist() == [8, 5]

wrapped = quorbel.post_process_contour_wrap(
    [square(10, 10, 60, 60), square(20, 20, 30, 30)], width=100, height=100)
assert [state for state, _ in wrapped] == [quorbel.WRAP_WRAPS, quorbel.WRAP_ABSORBED]

image = np.full((100, 100, 3), 200, dtype=np.uint8)
quorbel.gen_mask_on_image_according_to_contours(image, [square(10, 10, 60, 60)])
assert int((image[..., 0] == 200).sum()) == 51 * 51 and int(image.sum()) == 51 * 51 * 3 * 200

with open("/proc/self/maps") as maps:
    mapped = {line.split()[-1] for line in maps if "/" in line}
foreign = sorted(path for path in mapped if "libopencv" in path or "libtbb" in path)
assert not foreign, f"the process loaded {foreign}"

print(f"quorbel {quorbel.__version__} from the wheel ({library}): all six functions ok")
PYTHON
"$work/venv/bin/quorbel" --help >/dev/null
log "the quorbel command runs"
