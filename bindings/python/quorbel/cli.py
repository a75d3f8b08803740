"""The ``quorbel`` command line: segment folders of maps, then merge, measure or mask the result.

    quorbel segment maps/ -o contours.json              # COCO-style JSON
    quorbel segment 'runs/*.npy' --format geojson --workers 8 -o contours.geojson
    quorbel merge contours.json --kernel-size 15 -o merged.json
    quorbel measure contours.json --target truth.json -o measures.json
    quorbel mask contours.json --out-dir masks/ --pictures photos/

Each map or image that cannot be read, or whose call fails, is reported on stderr with its path
and the reason, and the batch goes on; a summary ends the run. The exit status is 0 when
everything succeeded, 1 when anything failed, 2 for a usage error.
"""

import argparse
import json
import os
import sys
import time
from contextlib import contextmanager
from typing import Iterator, List, Optional, Sequence

import numpy as np

from . import batch
from ._functions import (
    QuorbelError,
    gen_mask_on_image_according_to_contours,
    post_process_contour_merge,
    post_process_contour_shortest_distance_and_iou_ios,
)
from ._types import MaskGeometry
from .results import region_of

__all__ = ["main"]

PROGRAM = "quorbel"


class _Run:
    """Progress, failures and the closing summary of one subcommand."""

    def __init__(self, command: str, total: int, unit: str):
        self.command, self.unit = command, unit
        self.items = self.contours = self.failures = 0
        self.started = time.perf_counter()
        self.bar = None
        if sys.stderr.isatty():
            try:
                from tqdm import tqdm
            except ImportError:
                pass
            else:
                self.bar = tqdm(total=total, unit=unit, file=sys.stderr, leave=False)

    def done(self, path: str, contours: int = 0, error: Optional[str] = None) -> None:
        self.items += 1
        self.contours += contours
        if error is not None:
            self.failures += 1
            self.say(f"{PROGRAM} {self.command}: {path}: {error}")
        if self.bar is not None:
            self.bar.update(1)

    def say(self, line: str) -> None:
        if self.bar is not None:
            self.bar.write(line, file=sys.stderr)
        else:
            print(line, file=sys.stderr)

    def finish(self) -> int:
        if self.bar is not None:
            self.bar.close()
        seconds = time.perf_counter() - self.started
        print(
            f"{PROGRAM} {self.command}: {self.items} {self.unit}s, {self.contours} contours, "
            f"{self.failures} failed, {seconds:.2f} s",
            file=sys.stderr,
        )
        return 1 if self.failures else 0


@contextmanager
def _output(path: Optional[str]) -> Iterator:
    if path is None or path == "-":
        yield sys.stdout
        sys.stdout.flush()
    else:
        with open(path, "w", encoding="utf-8") as file:
            yield file


def _format(arguments) -> str:
    if arguments.format:
        return arguments.format
    output = arguments.output or ""
    return "geojson" if output.lower().endswith((".geojson", ".geo.json")) else "coco"


def _write(arguments, results: Sequence[batch.MapResult]) -> None:
    if _format(arguments) == "geojson":
        document = batch.to_geojson(results)
    else:
        document = batch.to_coco(results, rle=arguments.rle)
    # One string and one write: json.dump's many small writes take longer than the encoding.
    text = json.dumps(document, allow_nan=False) + "\n"
    with _output(arguments.output) as file:
        file.write(text)


def _size(text: str):
    try:
        width, height = (int(part) for part in text.lower().split("x"))
    except ValueError:
        raise argparse.ArgumentTypeError(f"expected WIDTHxHEIGHT, got {text!r}") from None
    if width <= 0 or height <= 0:
        raise argparse.ArgumentTypeError(f"sizes must be positive, got {text!r}")
    return width, height


def _geometry(text: str) -> MaskGeometry:
    try:
        if os.path.isfile(text):
            with open(text, encoding="utf-8") as file:
                fields = json.load(file)
        else:
            fields = json.loads(text)
        return MaskGeometry(**fields)
    except (OSError, ValueError, TypeError) as error:
        raise argparse.ArgumentTypeError(
            f"expected a JSON object of the geometry's fields (or a file holding one): {error}"
        ) from None


def _area(text: str) -> int:
    value = int(text)
    if value < 0:
        raise argparse.ArgumentTypeError(f"an area is 0 or more pixels, got {value}")
    return value


def _add_output(parser: argparse.ArgumentParser) -> None:
    parser.add_argument("-o", "--output", help="file to write (default: standard output)")
    parser.add_argument(
        "--format",
        choices=("coco", "geojson"),
        help="COCO-style JSON or GeoJSON (default: geojson for a .geojson output, else coco)",
    )


def _class_names(text: str):
    if text.startswith("@"):
        try:
            with open(text[1:], encoding="utf-8") as file:
                names = [line.strip() for line in file if line.strip()]
        except OSError as error:
            raise argparse.ArgumentTypeError(f"cannot read {text[1:]}: {error.strerror}") from None
    else:
        names = [name.strip() for name in text.split(",")]
    if not names or not all(names):
        raise argparse.ArgumentTypeError(f"expected names separated by commas, got {text!r}")
    return tuple(names)


def _class_index(text: str) -> int:
    try:
        value = int(text)
    except ValueError:
        raise argparse.ArgumentTypeError(f"expected a channel index, got {text!r}") from None
    if value < 0:
        raise argparse.ArgumentTypeError(f"a class channel is 0 or more, got {value}")
    return value


def _channel_axis(text: str) -> int:
    value = {"first": 0, "last": -1}.get(text.lower())
    if value is None:
        try:
            value = int(text)
        except ValueError:
            value = 3
        if not -3 <= value <= 2:
            raise argparse.ArgumentTypeError(f"expected first, last or -3 to 2, got {text!r}")
    return value


def _add_rle(parser: argparse.ArgumentParser) -> None:
    parser.add_argument(
        "--rle",
        action="store_true",
        help="COCO segmentations as run-length counts of the pixels instead of polygons",
    )


def _add_class_options(parser: argparse.ArgumentParser) -> None:
    classes = parser.add_argument_group(
        "multi-class maps", "a .npy or .npz array of (C, H, W) or (H, W, C) class channels"
    )
    classes.add_argument(
        "--channel-axis",
        type=_channel_axis,
        metavar="AXIS",
        help="the class axis: first, last or its index (default: the first, or the last when it "
        "is shorter)",
    )
    classes.add_argument(
        "--class-names",
        type=_class_names,
        metavar="NAMES",
        help="the channels' names, a,b,c or @FILE with one a line (default: class K)",
    )
    classes.add_argument(
        "--skip-class",
        type=_class_index,
        action="append",
        default=[],
        metavar="K",
        help="leave channel K out (repeatable), e.g. 0 for a background channel",
    )


def _class_settings(arguments) -> dict:
    """The settings of the format and multi-class options, for ``batch.SegmentSettings``."""
    return dict(
        rle=arguments.rle and _format(arguments) == "coco",
        channel_axis=arguments.channel_axis,
        class_names=arguments.class_names,
        skip_classes=tuple(arguments.skip_class),
    )


def _add_draw(commands) -> None:
    draw = commands.add_parser(
        "draw",
        help="draw each image's contours, categories and scores into a PNG",
        description="Draw each image of a result file with its contours (in their category's "
        "colour), categories and scores over it: its picture with --pictures, else its map.",
    )
    draw.add_argument("results", help="a JSON file written by quorbel segment")
    draw.add_argument("-o", "--out-dir", required=True, help="folder for the PNG files")
    draw.add_argument("--pictures", metavar="FOLDER", help="the pictures, named like the maps")
    draw.set_defaults(run=_draw)


def _draw(arguments) -> int:
    from . import draw

    results = _load(arguments.results, "draw")
    if results is None:
        return 1
    try:
        os.makedirs(arguments.out_dir, exist_ok=True)
    except OSError as error:
        print(f"{PROGRAM} draw: {arguments.out_dir}: {error.strerror}", file=sys.stderr)
        return 2
    run = _Run("draw", len(results), "image")
    drawn = {}
    for result in results:
        name = draw.output_name(result)
        try:
            if name in drawn:
                raise ValueError(f"{name} is drawn for {drawn[name]} already")
            image = draw.background(result, arguments.pictures)
            draw.draw_result(result, image).save(os.path.join(arguments.out_dir, name))
        except (OSError, ValueError) as error:
            run.done(result.path, error=str(error))
            continue
        drawn[name] = result.path
        run.done(result.path, len(result.regions))
    return run.finish()


def _parser() -> argparse.ArgumentParser:
    parser = argparse.ArgumentParser(
        prog=PROGRAM,
        description="Post-process segmentation maps with the Quorbel library.",
        formatter_class=argparse.RawDescriptionHelpFormatter,
        epilog=__doc__.split("\n\n")[1],
    )
    commands = parser.add_subparsers(dest="command", required=True, metavar="COMMAND")

    segment = commands.add_parser(
        "segment",
        help="probability maps to scored contours",
        description="Threshold probability maps (.npy, or 8-bit or 16-bit grayscale PNG) into "
        "scored contours in their images.",
    )
    segment.add_argument("inputs", nargs="+", metavar="INPUT", help="map files, folders, globs")
    _add_output(segment)
    segment.add_argument(
        "--threshold",
        type=float,
        default=0.5,
        metavar="T",
        help="a pixel belongs to a region above T (default 0.5)",
    )
    for bound in ("min-mask-area", "max-mask-area", "min-image-area", "max-image-area"):
        space = "map" if "mask" in bound else "image"
        segment.add_argument(
            f"--{bound}", type=_area, metavar="PIXELS", help=f"inclusive bound, {space} pixels"
        )
    segment.add_argument(
        "--max-contours", type=int, metavar="N", help="most contours a map (default: no limit)"
    )
    where = segment.add_mutually_exclusive_group()
    where.add_argument(
        "--geometry",
        type=_geometry,
        metavar="JSON",
        help="the map-to-image geometry of every map: a JSON object of quorbel.MaskGeometry's "
        "fields, or a file holding one",
    )
    where.add_argument(
        "--image-size",
        type=_size,
        metavar="WxH",
        help="letterbox every map into an image of this size",
    )
    where.add_argument(
        "--pictures",
        metavar="FOLDER",
        help="letterbox each map into the picture named like it in FOLDER",
    )
    segment.add_argument(
        "--category-id", type=int, default=1, metavar="N", help="category of every contour"
    )
    segment.add_argument("--workers", type=int, default=1, metavar="N", help="processes to use")
    segment.add_argument(
        "--scheduler", metavar="ADDRESS", help="run on the Dask cluster at ADDRESS instead"
    )
    _add_rle(segment)
    _add_class_options(segment)
    segment.set_defaults(run=_segment)

    merge = commands.add_parser(
        "merge",
        help="fuse close contours of each image",
        description="Fuse the contours of each image lying at most KERNEL_SIZE - 1 pixels apart.",
    )
    merge.add_argument("results", help="a JSON file written by quorbel segment")
    merge.add_argument(
        "--kernel-size", type=int, required=True, metavar="K", help="side of the closing square"
    )
    _add_output(merge)
    _add_rle(merge)
    merge.set_defaults(run=_merge)

    measure = commands.add_parser(
        "measure",
        help="IoU, IoS and boundary distance of targets against contours",
        description="Measure each target contour against each contour of the same image: by "
        "default the largest contour of each image against the others.",
    )
    measure.add_argument("results", help="a JSON file written by quorbel segment")
    measure.add_argument(
        "--target", metavar="RESULTS", help="the targets: another such file, matched by file name"
    )
    measure.add_argument(
        "--whole-set", action="store_true", help="one measure against the union of the contours"
    )
    measure.add_argument("-o", "--output", help="file to write (default: standard output)")
    measure.set_defaults(run=_measure)

    mask = commands.add_parser(
        "mask",
        help="write each image blanked outside its contours",
        description="Write, for each image, a PNG that is 0 outside its contours: its picture "
        "with --pictures, else a mask of 255 inside.",
    )
    mask.add_argument("results", help="a JSON file written by quorbel segment")
    mask.add_argument("--out-dir", required=True, help="folder for the PNG files")
    mask.add_argument("--pictures", metavar="FOLDER", help="the pictures, named like the maps")
    mask.add_argument(
        "--morph-iterations",
        type=int,
        default=0,
        metavar="N",
        help="grow (> 0) or shrink (< 0) the regions by N steps",
    )
    mask.set_defaults(run=_mask)
    _add_draw(commands)
    return parser


def _segment(arguments) -> int:
    settings = batch.SegmentSettings(
        threshold=arguments.threshold,
        min_mask_area=arguments.min_mask_area,
        max_mask_area=arguments.max_mask_area,
        min_image_area=arguments.min_image_area,
        max_image_area=arguments.max_image_area,
        max_contours=arguments.max_contours,
        geometry=arguments.geometry,
        pictures=os.path.abspath(arguments.pictures) if arguments.pictures else None,
        image_width=arguments.image_size[0] if arguments.image_size else None,
        image_height=arguments.image_size[1] if arguments.image_size else None,
        category_id=arguments.category_id,
        **_class_settings(arguments),
    )
    jobs = batch.make_jobs(batch.expand_inputs(arguments.inputs), settings)
    run = _Run("segment", len(jobs), "map")

    def report(result: batch.MapResult) -> None:
        run.done(result.path, len(result.regions), result.error)

    if arguments.scheduler:
        from .cluster import segment_on_dask

        results = segment_on_dask(jobs, arguments.scheduler, report)
    else:
        results = batch.segment_batch(jobs, arguments.workers, report)
    _write(arguments, results)
    return run.finish()


def _load(path: str, command: str) -> Optional[List[batch.MapResult]]:
    try:
        return batch.load_results(path)
    except (OSError, ValueError, KeyError, TypeError) as error:
        print(f"{PROGRAM} {command}: {path}: cannot read it: {error}", file=sys.stderr)
        return None


def _merged_regions(arguments, result: batch.MapResult, merged) -> List[batch.Region]:
    """The merged regions, each named like the category it took."""
    names = {region.category_id: region.category_name for region in result.regions}
    return [
        region_of(
            region.contour,
            region.score,
            region.label,
            category_name=names.get(region.label, ""),
            image_width=result.image_width,
            image_height=result.image_height,
            rle=arguments.rle and _format(arguments) == "coco",
        )
        for region in merged
    ]


def _merge(arguments) -> int:
    results = _load(arguments.results, "merge")
    if results is None:
        return 1
    run = _Run("merge", len(results), "image")
    merged = []
    for result in results:
        try:
            regions = post_process_contour_merge(
                [region.contour for region in result.regions],
                labels=[region.category_id for region in result.regions],
                scores=[region.score for region in result.regions],
                width=result.image_width,
                height=result.image_height,
                kernel_size=arguments.kernel_size,
            )
        except (QuorbelError, ValueError, TypeError) as error:
            run.done(result.path, error=str(error))
            continue
        merged.append(batch.with_regions(result, _merged_regions(arguments, result, regions)))
        run.done(result.path, len(regions))
    _write(arguments, merged)
    return run.finish()


def _measure(arguments) -> int:
    results = _load(arguments.results, "measure")
    targets = _load(arguments.target, "measure") if arguments.target else results
    if results is None or targets is None:
        return 1
    by_name = {target.path: target for target in targets}
    run = _Run("measure", len(results), "image")
    rows = []
    for result in results:
        target = by_name.get(result.path)
        if target is None:
            run.done(result.path, error=f"no image of that name in {arguments.target}")
            continue
        contours = [region.contour for region in result.regions]
        aims = list(enumerate(region.contour for region in target.regions))
        if not arguments.target:  # the largest contour against the others
            aims, contours = aims[:1], contours[1:]
        try:
            for index, aim in aims:
                measures = post_process_contour_shortest_distance_and_iou_ios(
                    contours,
                    aim,
                    width=result.image_width,
                    height=result.image_height,
                    whole_set=arguments.whole_set,
                )
                first = 0 if arguments.target else 1
                for k, measure in enumerate(measures):
                    rows.append(
                        {
                            "image_id": result.image_id,
                            "file_name": result.path,
                            "target": index,
                            "contour": None if arguments.whole_set else first + k,
                            **measure._asdict(),
                        }
                    )
        except (QuorbelError, ValueError, TypeError) as error:
            run.done(result.path, error=str(error))
            continue
        run.done(result.path, len(contours))
    with _output(arguments.output) as file:
        json.dump({"measures": rows}, file)
        file.write("\n")
    return run.finish()


def _mask(arguments) -> int:
    from PIL import Image

    results = _load(arguments.results, "mask")
    if results is None:
        return 1
    os.makedirs(arguments.out_dir, exist_ok=True)
    run = _Run("mask", len(results), "image")
    for result in results:
        stem = os.path.splitext(os.path.basename(result.path))[0]
        try:
            if arguments.pictures:
                picture = batch.find_picture(arguments.pictures, result.path)
                if picture is None:
                    raise ValueError(f"no picture named like it in {arguments.pictures}")
                with Image.open(picture) as opened:
                    image = np.array(opened.convert("RGB"))
                if image.shape[:2] != (result.image_height, result.image_width):
                    raise ValueError(
                        f"{picture} is {image.shape[1]} x {image.shape[0]}, the contours' image "
                        f"{result.image_width} x {result.image_height}"
                    )
            else:
                image = np.full((result.image_height, result.image_width), 255, dtype=np.uint8)
            gen_mask_on_image_according_to_contours(
                image,
                [region.contour for region in result.regions],
                morph_iterations=arguments.morph_iterations,
            )
            Image.fromarray(image).save(os.path.join(arguments.out_dir, stem + ".png"))
        except (OSError, ValueError, TypeError, QuorbelError) as error:
            run.done(result.path, error=str(error))
            continue
        run.done(result.path, len(result.regions))
    return run.finish()


def main(argv: Optional[Sequence[str]] = None) -> int:
    """Runs the command line with ``argv`` (default: ``sys.argv[1:]``); returns the exit status."""
    arguments = _parser().parse_args(argv)
    try:
        return arguments.run(arguments)
    except BrokenPipeError:  # the reader of the output went away (for example `| head`)
        os.dup2(os.open(os.devnull, os.O_WRONLY), sys.stdout.fileno())
        return 1
