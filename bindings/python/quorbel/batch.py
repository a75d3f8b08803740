"""Batches of maps: segmenting each map of a list of files, and reading the result files back.

A batch is a list of map files (``.npy`` arrays, 8-bit or 16-bit grayscale PNG; see ``inputs``).
Each map is segmented on its own into a ``MapResult``; a map that cannot be read, or a call that
fails, gives a result with ``error`` set and the batch goes on. Results are written as COCO-style
JSON or as GeoJSON (``coco.to_coco``, ``geojson.to_geojson``) and read back by ``load_results``
for the later steps (merge, measure, mask). ``segment_batch`` runs a batch here, on a pool of
processes; ``quorbel.cluster.segment_on_dask`` runs the same batch on a Dask cluster.
"""

import json
import os
import signal
from concurrent.futures import ProcessPoolExecutor
from dataclasses import dataclass, field
from typing import Callable, Iterator, List, Optional, Sequence, Tuple

import numpy as np

from ._functions import (
    QuorbelError,
    gen_mask_on_image_according_to_contours,
    post_process_one_mask_for_semantic_seg,
)
from ._types import MaskGeometry
from .classes import class_channels, segment_classes
from .coco import from_coco, to_coco
from .geojson import from_geojson, to_geojson
from .inputs import (
    MAP_SUFFIXES,
    PICTURE_SUFFIXES,
    expand_inputs,
    find_picture,
    missing_reason,
    read_map,
)
from .results import MapResult, Region, point_tuple, regions_of, with_regions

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
    #: Work out each region's COCO run-length counts too.
    rle: bool = False
    #: For a multi-class map (a 3-D array): its class axis, names and channels left out.
    channel_axis: Optional[int] = None
    class_names: Optional[Tuple[str, ...]] = None
    skip_classes: Tuple[int, ...] = ()


@dataclass(frozen=True)
class MapJob:
    """One map to segment: its id in the batch, the path shown, the path read, the settings."""

    image_id: int
    path: str
    source: str
    settings: SegmentSettings = field(default_factory=SegmentSettings)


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


def _segment(values: np.ndarray, geometry: MaskGeometry, settings: SegmentSettings) -> list:
    """(contour, score, category id, category name) of every region of a map or of a
    multi-class map's channels."""
    options = dict(
        threshold=settings.threshold,
        min_mask_area=settings.min_mask_area,
        max_mask_area=settings.max_mask_area,
        min_image_area=settings.min_image_area,
        max_image_area=settings.max_image_area,
        max_contours=settings.max_contours,
    )
    if values.ndim == 3:
        return segment_classes(
            values,
            geometry,
            channel_axis=settings.channel_axis,
            class_names=settings.class_names,
            skip=settings.skip_classes,
            **options,
        )
    found = post_process_one_mask_for_semantic_seg(values, geometry, **options)
    return [(contour, score, settings.category_id, "") for contour, score in found]


def segment_job(job: MapJob) -> MapResult:
    """Reads and segments one map. Never raises for a bad input: the result says what failed
    (an empty map is a failure); a map whose every value is NaN gives no region and is marked
    ``all_nan``."""
    settings = job.settings
    try:
        values = read_map(job.source)
        if values.size == 0:
            flat = values.ndim == 2
            size = f"{values.shape[1]} x {values.shape[0]} pixels" if flat else values.shape
            raise ValueError(f"an empty map, {size}")
        plane = class_channels(values, settings.channel_axis)[0] if values.ndim == 3 else values
        geometry = _geometry(settings, plane, job.source)
        regions = regions_of(
            _segment(values, geometry, settings),
            image_width=geometry.image_width,
            image_height=geometry.image_height,
            rle=settings.rle,
        )
    except (FileNotFoundError, IsADirectoryError):
        return MapResult(job.image_id, job.path, error=missing_reason(job.source))
    except (OSError, ValueError, TypeError, QuorbelError, MemoryError) as error:
        return MapResult(job.image_id, job.path, error=str(error) or type(error).__name__)
    picture = find_picture(settings.pictures, job.source) if settings.pictures else None
    # A map of NaN alone is worth a word: it is most likely a network's failure, not an image
    # with nothing in it.
    all_nan = not regions and values.dtype.kind == "f" and bool(np.isnan(values).all())
    return MapResult(
        job.image_id,
        job.path,
        geometry.image_width,
        geometry.image_height,
        regions,
        all_nan=all_nan,
        file_name=os.path.basename(picture) if picture else None,
    )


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
    pool = ProcessPoolExecutor(max_workers=workers, initializer=_leave_interrupts_to_the_caller)
    try:
        chunk = max(1, min(16, len(jobs) // (4 * workers)))
        for result in pool.map(segment_job, jobs, chunksize=chunk):
            results.append(result)
            if on_result:
                on_result(result)
    except BaseException:
        pool.shutdown(wait=False, cancel_futures=True)  # the jobs not started are dropped
        raise
    pool.shutdown()
    return results


def _leave_interrupts_to_the_caller() -> None:
    """A worker process ignores Ctrl-C, which its caller gets too and acts on, so that the
    workers do not each print a traceback."""
    signal.signal(signal.SIGINT, signal.SIG_IGN)


def load_results(path: str) -> List[MapResult]:
    """The results in a COCO-style or GeoJSON file written by ``to_coco`` or ``to_geojson``."""
    with open(path, encoding="utf-8") as file:
        document = json.load(file)
    if not isinstance(document, dict) or "images" not in document:
        raise ValueError("not a result file of quorbel segment (no images list)")
    if document.get("type") == "FeatureCollection":
        return from_geojson(document)
    return from_coco(document)
