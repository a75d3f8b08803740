"""Batches of maps: reading them from files, segmenting each, and the JSON the command line writes.

A batch is a list of map files (``.npy`` arrays, 8-bit or 16-bit grayscale PNG). Each map is
segmented on its own into a ``MapResult``; a map that cannot be read, or a call that fails,
gives a result with ``error`` set and the batch goes on. Results are written as COCO-style JSON
or as GeoJSON (``to_coco``, ``to_geojson``) and read back by ``load_results`` for the later
steps (merge, measure, mask). ``segment_batch`` runs a batch here, on a pool of processes;
``quorbel.cluster.segment_on_dask`` runs the same batch on a Dask cluster.
"""

import glob
import json
import os
from concurrent.futures import ProcessPoolExecutor
from dataclasses import dataclass, field, replace
from typing import Callable, Iterable, Iterator, List, Optional, Sequence, Tuple

import numpy as np

from . import _arrays
from ._functions import (
    QuorbelError,
    gen_mask_on_image_according_to_contours,
    post_process_one_mask_for_semantic_seg,
)
from ._types import MaskGeometry

__all__ = [
    "SegmentSettings",
    "Region",
    "MapResult",
    "MapJob",
    "expand_inputs",
    "read_map",
    "segment_job",
    "segment_batch",
    "pixel_area",
    "to_coco",
    "to_geojson",
    "load_results",
    "find_picture",
    "point_tuple",
    "make_jobs",
    "with_regions",
    "MAP_SUFFIXES",
    "PICTURE_SUFFIXES",
]

#: The map files a folder contributes to a batch.
MAP_SUFFIXES = (".npy", ".png")
#: The picture files looked for beside a map's name (for its size, or to mask it).
PICTURE_SUFFIXES = (".png", ".jpg", ".jpeg", ".tif", ".tiff", ".bmp")


@dataclass(frozen=True)
class SegmentSettings:
    """What ``segment`` does with every map of a batch.

    The image each map maps into is, by priority: ``geometry`` (one for the whole batch), the
    picture named like the map in ``pictures`` (a folder; the map is letterboxed into it), the
    size ``image_width`` x ``image_height`` (letterboxed), or else the map's own size.
    """

    threshold: float = 0.5
    min_mask_area: Optional[int] = None
    max_mask_area: Optional[int] = None
    min_image_area: Optional[int] = None
    max_image_area: Optional[int] = None
    max_contours: Optional[int] = None
    geometry: Optional[MaskGeometry] = None
    pictures: Optional[str] = None
    image_width: Optional[int] = None
    image_height: Optional[int] = None
    category_id: int = 1


@dataclass(frozen=True)
class Region:
    """One contour of a map in its image: x, y points, the score, and the pixels it covers."""

    points: Tuple[Tuple[int, int], ...]
    score: float
    area: int
    category_id: int

    @property
    def contour(self) -> np.ndarray:
        return np.array(self.points, dtype=np.int32).reshape(-1, 2)


@dataclass(frozen=True)
class MapResult:
    """What became of one map of a batch: its regions, or the reason it has none."""

    image_id: int
    path: str
    image_width: int = 0
    image_height: int = 0
    regions: Tuple[Region, ...] = ()
    error: Optional[str] = None


@dataclass(frozen=True)
class MapJob:
    """One map to segment: its id in the batch, the path shown, the path read, the settings."""

    image_id: int
    path: str
    source: str
    settings: SegmentSettings = field(default_factory=SegmentSettings)


def expand_inputs(inputs: Iterable[str]) -> List[str]:
    """The map files that files, folders and glob patterns name, in order: a folder gives its
    ``.npy`` and ``.png`` files, sorted, and a pattern its matches, sorted. An input that names
    no file stays in the list as it is, so that segmenting it reports why."""
    paths: List[str] = []
    for item in inputs:
        if os.path.isdir(item):
            found = sorted(
                os.path.join(item, name)
                for name in os.listdir(item)
                if name.lower().endswith(MAP_SUFFIXES) and os.path.isfile(os.path.join(item, name))
            )
        elif glob.has_magic(item):
            found = sorted(path for path in glob.glob(item) if os.path.isfile(path))
        else:
            found = []
        paths.extend(found or [item])
    return paths


def point_tuple(points: Iterable[Sequence[int]]) -> Tuple[Tuple[int, int], ...]:
    """x, y pairs as the tuple of int pairs a ``Region`` holds."""
    return tuple((int(x), int(y)) for x, y in points)


def _missing(path: str) -> str:
    if os.path.isdir(path):
        return "a folder with no .npy or .png file"
    if glob.has_magic(path):
        return "no file matches the pattern"
    return "missing: no such file"


def read_map(path: str) -> np.ndarray:
    """A probability map from a ``.npy`` file (any 2-D real array) or a grayscale PNG: 16-bit
    values scaled by 1 / 65535, 8-bit by 1 / 255. Raises ``ValueError`` or ``OSError`` with the
    reason on anything else."""
    if path.lower().endswith(".npy"):
        with open(path, "rb") as file:
            if file.read(6) != b"\x93NUMPY":
                raise ValueError("not a .npy file (no .npy header)")
        values = np.load(path, allow_pickle=False)
        if values.ndim != 2 or values.dtype.kind not in "biuf":
            raise ValueError(f"expected a 2-D real-valued array, got {values.dtype} {values.shape}")
        return values
    from PIL import Image, UnidentifiedImageError

    try:
        with Image.open(path) as picture:
            mode = picture.mode
            values = np.asarray(picture)
    except UnidentifiedImageError:
        raise ValueError("not a .npy file or an image Pillow can read") from None
    if mode in ("I;16", "I;16B", "I;16L", "I") and values.ndim == 2:
        if values.size and (values.min() < 0 or values.max() > 65535):
            raise ValueError(f"16-bit PNG expected, got values beyond [0, 65535] (mode {mode})")
        return _arrays.probability_levels(values.astype(np.uint16))
    if mode == "L":
        return _arrays.probability_levels(values)
    raise ValueError(f"expected a grayscale 8-bit or 16-bit PNG, got mode {mode}")


def find_picture(folder: str, path: str) -> Optional[str]:
    """The picture in ``folder`` named like the map at ``path`` (any of ``PICTURE_SUFFIXES``)."""
    stem = os.path.splitext(os.path.basename(path))[0]
    for suffix in PICTURE_SUFFIXES:
        for candidate in (stem + suffix, stem + suffix.upper()):
            if os.path.isfile(os.path.join(folder, candidate)):
                return os.path.join(folder, candidate)
    return None


def _geometry(settings: SegmentSettings, values: np.ndarray, path: str) -> MaskGeometry:
    if settings.geometry is not None:
        return settings.geometry
    if settings.pictures is not None:
        from PIL import Image

        picture = find_picture(settings.pictures, path)
        if picture is None:
            raise ValueError(f"no picture named like it in {settings.pictures}")
        with Image.open(picture) as image:
            width, height = image.size
        return MaskGeometry.letterbox(values.shape, (height, width))
    if settings.image_width is not None and settings.image_height is not None:
        return MaskGeometry.letterbox(values.shape, (settings.image_height, settings.image_width))
    return MaskGeometry.identity(width=values.shape[1], height=values.shape[0])


def pixel_area(contour: np.ndarray) -> int:
    """The pixels the filled contour covers, counted by the library's own fill."""
    if len(contour) == 0:
        return 0
    low, high = contour.min(axis=0), contour.max(axis=0)
    width, height = (high - low + 1).tolist()
    canvas = np.ones((height, width), dtype=np.uint8)
    gen_mask_on_image_according_to_contours(canvas, [contour - low])
    return int(np.count_nonzero(canvas))


def segment_job(job: MapJob) -> MapResult:
    """Reads and segments one map. Never raises for a bad input: the result says what failed."""
    settings = job.settings
    try:
        values = read_map(job.source)
        geometry = _geometry(settings, values, job.source)
        found = post_process_one_mask_for_semantic_seg(
            values,
            geometry,
            threshold=settings.threshold,
            min_mask_area=settings.min_mask_area,
            max_mask_area=settings.max_mask_area,
            min_image_area=settings.min_image_area,
            max_image_area=settings.max_image_area,
            max_contours=settings.max_contours,
        )
    except (FileNotFoundError, IsADirectoryError):
        return MapResult(job.image_id, job.path, error=_missing(job.source))
    except (OSError, ValueError, TypeError, QuorbelError) as error:
        return MapResult(job.image_id, job.path, error=str(error) or type(error).__name__)
    regions = tuple(
        Region(
            point_tuple(contour.tolist()),
            score,
            pixel_area(contour),
            settings.category_id,
        )
        for contour, score in found
    )
    return MapResult(job.image_id, job.path, geometry.image_width, geometry.image_height, regions)


def make_jobs(paths: Sequence[str], settings: SegmentSettings) -> List[MapJob]:
    """One job per path, ids from 1 in order; each reads the path made absolute, so that it can
    run in another process or on another machine that sees the same files."""
    return [
        MapJob(image_id, path, os.path.abspath(path), settings)
        for image_id, path in enumerate(paths, start=1)
    ]


def segment_batch(
    jobs: Sequence[MapJob],
    workers: int = 1,
    on_result: Optional[Callable[[MapResult], None]] = None,
) -> List[MapResult]:
    """Segments every job, in ``workers`` processes (1: in this one), and returns the results in
    the jobs' order; ``on_result`` is called as each one arrives."""
    results = []
    if workers <= 1:
        produced: Iterator[MapResult] = map(segment_job, jobs)
        for result in produced:
            results.append(result)
            if on_result:
                on_result(result)
        return results
    with ProcessPoolExecutor(max_workers=workers) as pool:
        chunk = max(1, min(16, len(jobs) // (4 * workers)))
        for result in pool.map(segment_job, jobs, chunksize=chunk):
            results.append(result)
            if on_result:
                on_result(result)
    return results


def _bbox(points: np.ndarray) -> List[int]:
    low, high = points.min(axis=0), points.max(axis=0)
    return [int(low[0]), int(low[1]), int(high[0] - low[0] + 1), int(high[1] - low[1] + 1)]


def _images(results: Sequence[MapResult]) -> List[dict]:
    return [
        {"id": r.image_id, "file_name": r.path, "width": r.image_width, "height": r.image_height}
        for r in results
        if r.error is None
    ]


def _categories(results: Sequence[MapResult]) -> List[dict]:
    ids = sorted({region.category_id for r in results for region in r.regions})
    return [{"id": i, "name": f"class {i}"} for i in ids]


def to_coco(results: Sequence[MapResult]) -> dict:
    """A COCO-style document: ``images``, ``annotations`` (each with ``image_id``, a polygon
    ``segmentation`` of x, y pairs, ``score``, ``area`` as the pixel count, ``bbox`` and
    ``category_id``) and ``categories``. The ``annotations`` list alone is a COCO result file.
    Failed maps are left out."""
    annotations: List[dict] = []
    for result in results:
        for region in result.regions:
            points = region.contour
            annotations.append(
                {
                    "id": len(annotations) + 1,
                    "image_id": result.image_id,
                    "category_id": region.category_id,
                    "segmentation": [points.reshape(-1).tolist()],
                    "area": region.area,
                    "bbox": _bbox(points),
                    "iscrowd": 0,
                    "score": region.score,
                }
            )
    return {
        "images": _images(results),
        "annotations": annotations,
        "categories": _categories(results),
    }


def to_geojson(results: Sequence[MapResult]) -> dict:
    """A GeoJSON FeatureCollection in pixel coordinates (x right, y down): one Polygon feature
    per region, its ring closed by repeating the first point (and padded to the 4 positions a
    ring needs), with ``image_id``, ``file_name``, ``category_id``, ``score``, ``area`` and
    ``point_count`` as properties. The foreign member ``images`` lists every image, as in
    COCO."""
    names = {r.image_id: r.path for r in results}
    features = []
    for result in results:
        for region in result.regions:
            ring = [list(point) for point in region.points]
            ring += [ring[0]] * max(1, 4 - len(ring))
            features.append(
                {
                    "type": "Feature",
                    "geometry": {"type": "Polygon", "coordinates": [ring]},
                    "properties": {
                        "image_id": result.image_id,
                        "file_name": names[result.image_id],
                        "category_id": region.category_id,
                        "score": region.score,
                        "area": region.area,
                        "point_count": len(region.points),
                    },
                }
            )
    return {"type": "FeatureCollection", "images": _images(results), "features": features}


def load_results(path: str) -> List[MapResult]:
    """The results in a COCO-style or GeoJSON file written by ``to_coco`` or ``to_geojson``."""
    with open(path, encoding="utf-8") as file:
        document = json.load(file)
    if not isinstance(document, dict) or "images" not in document:
        raise ValueError(f"{path}: not a result file of quorbel segment (no images list)")
    regions: dict = {image["id"]: [] for image in document["images"]}
    if document.get("type") == "FeatureCollection":
        for feature in document["features"]:
            properties = feature["properties"]
            ring = feature["geometry"]["coordinates"][0][: properties["point_count"]]
            regions[properties["image_id"]].append(
                Region(
                    point_tuple(ring),
                    properties["score"],
                    properties["area"],
                    properties["category_id"],
                )
            )
    else:
        for annotation in document["annotations"]:
            flat = annotation["segmentation"][0]
            points = point_tuple(zip(flat[0::2], flat[1::2]))
            regions[annotation["image_id"]].append(
                Region(points, annotation["score"], annotation["area"], annotation["category_id"])
            )
    return [
        MapResult(
            image["id"],
            image["file_name"],
            image["width"],
            image["height"],
            tuple(regions[image["id"]]),
        )
        for image in document["images"]
    ]


def with_regions(result: MapResult, regions: Iterable[Region]) -> MapResult:
    """The same image with other regions."""
    return replace(result, regions=tuple(regions))
