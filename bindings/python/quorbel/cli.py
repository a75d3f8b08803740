"""The ``quorbel`` command line: segment folders of maps, then merge, measure or mask the result.

    quorbel segment maps/ -o contours.json              # COCO-style JSON
    quorbel segment 'runs/*.npy' --format geojson --workers 8 -o contours.geojson
    quorbel merge contours.json --kernel-size 15 -o merged.json
    quorbel measure contours.json --target truth.json --best 3 -o measures.json
    quorbel mask contours.json --out-dir masks/ --pictures photos/

Each map or image that cannot be read, or whose call fails, is reported on stderr with its path
and the reason, and the batch goes on; a summary ends the run. The exit status is 0 when
everything succeeded, 1 when anything failed, 2 for a usage error (found before any work).
"""

import argparse
import json
import math
import os
import stat
import sys
import tempfile
import time
from typing import Callable, Dict, List, Optional, Sequence, TextIO, Tuple

import numpy as np

from . import batch
from ._functions import (
    QuorbelError,
    gen_mask_on_image_according_to_contours,
    post_process_contour_merge,
    post_process_contour_shortest_distance_and_iou_ios,
)
from ._types import ContourMeasure, MaskGeometry
from ._version import __version__
from .coco import to_coco
from .geojson import to_geojson
from .inputs import expand_inputs, find_picture
from .results import MapResult, Region, regions_of, with_regions

__all__ = ["main"]

PROGRAM = "quorbel"
#: Seconds a Dask scheduler has to answer before ``segment --scheduler`` gives up.
SCHEDULER_TIMEOUT = 5
_INT32_MAX = 2**31 - 1


class UsageError(Exception):
    """A mistake in what the command was given, found before any work: one line, exit status 2."""


class WriteError(Exception):
    """An output that failed as it was written: one line, exit status 1."""


class ReadError(Exception):
    """A results file that cannot be read: one line, exit status 1."""


class _Parser(argparse.ArgumentParser):
    """Reports a usage error in one line, as every other error, instead of the usage and the
    error."""

    def error(self, message: str):
        self.exit(2, f"{self.prog}: {message} (see {self.prog} --help)\n")


class _Run:
    """Progress, failures and the closing summary of one subcommand."""

    def __init__(self, command: str, total: int, unit: str, quiet: bool = False):
        self.command, self.unit, self.quiet = command, unit, quiet
        self.items = self.contours = self.failures = self.all_nan = 0
        self.started = time.perf_counter()
        self.bar = None
        if not quiet and sys.stderr.isatty():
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

    def segmented(self, result: MapResult) -> None:
        self.done(result.path, len(result.regions), result.error)
        if result.all_nan:
            self.all_nan += 1
            if not self.quiet:
                self.say(f"{PROGRAM} {self.command}: {result.path}: every value is NaN")

    def say(self, line: str) -> None:
        if self.bar is not None:
            self.bar.write(line, file=sys.stderr)
        else:
            print(line, file=sys.stderr)

    def finish(self) -> int:
        if self.bar is not None:
            self.bar.close()
        seconds = time.perf_counter() - self.started
        all_nan = f"{self.all_nan} all NaN, " if self.command == "segment" else ""
        if not self.quiet:
            print(
                f"{PROGRAM} {self.command}: {self.items} {self.unit}s, {self.contours} contours, "
                f"{self.failures} failed, {all_nan}{seconds:.2f} s",
                file=sys.stderr,
            )
        return 1 if self.failures else 0


def _reason(error: OSError) -> str:
    return error.strerror or str(error)


def _file_mode(path: str) -> int:
    """The permissions a file written at ``path`` gets: those of the file it replaces, else
    what ``open`` would give a new one."""
    try:
        return stat.S_IMODE(os.stat(path).st_mode)
    except FileNotFoundError:
        umask = os.umask(0)
        os.umask(umask)
        return 0o666 & ~umask


def _temporary_beside(path: str):
    """A new file in the folder of ``path``, to be renamed onto it once whole: (fd, name)."""
    folder = os.path.dirname(os.path.abspath(path))
    return tempfile.mkstemp(dir=folder, prefix=f".{os.path.basename(path)}.", suffix=".part")


class _Output:
    """A command's output file, opened before the work so that a path that cannot be written
    is a usage error, and written atomically: into a file beside it, renamed onto it when
    whole, so that a failed write leaves the old file as it was. Standard output (no path, or
    ``-``) and files that are not regular (``/dev/stdout``, a pipe) are written in place."""

    def __init__(self, path: Optional[str]):
        self.path = path
        self.temporary: Optional[str] = None
        self.file: TextIO = sys.stdout
        if path is None or path == "-":
            self.shown = "standard output"
            return
        self.shown = path
        if os.path.isdir(path):
            raise UsageError(f"{path}: cannot write it: it is a folder")
        if os.path.exists(path) and not os.access(path, os.W_OK):
            # Renaming onto it would succeed where opening it for writing is refused.
            raise UsageError(f"{path}: cannot write it: Permission denied")
        try:
            if os.path.exists(path) and not stat.S_ISREG(os.stat(path).st_mode):
                self.file = open(path, "w", encoding="utf-8")
            else:
                descriptor, self.temporary = _temporary_beside(path)
                self.file = os.fdopen(descriptor, "w", encoding="utf-8")
        except OSError as error:
            raise UsageError(f"{path}: cannot write it: {_reason(error)}") from None

    def write(self, text: str) -> None:
        try:
            self.file.write(text)
        except BrokenPipeError:
            raise  # the reader went away: not an error of the output
        except OSError as error:
            raise WriteError(f"{self.shown}: cannot write it: {_reason(error)}") from None

    def commit(self) -> None:
        """Makes what was written the output."""
        try:
            self.file.flush()
            if self.file is not sys.stdout:
                self.file.close()
            if self.temporary is not None:
                os.chmod(self.temporary, _file_mode(self.path))
                os.replace(self.temporary, self.path)
                self.temporary = None
        except BrokenPipeError:
            raise
        except OSError as error:
            raise WriteError(f"{self.shown}: cannot write it: {_reason(error)}") from None

    def discard(self) -> None:
        """Drops a file that was not committed."""
        if self.file is not sys.stdout and not self.file.closed:
            try:
                self.file.close()
            except OSError:
                pass  # what failed to reach it is thrown away anyway
        if self.temporary is not None:
            os.unlink(self.temporary)
            self.temporary = None


def _writing(path: Optional[str], produce: Callable[[_Output], _Run]) -> int:
    """Runs ``produce`` on the output at ``path`` and commits what it wrote, then closes its run;
    a failure on the way leaves the output as it was."""
    output = _Output(path)
    try:
        run = produce(output)
        output.commit()
    finally:
        output.discard()
    return run.finish()


def _format(arguments) -> str:
    if arguments.format:
        return arguments.format
    output = arguments.output or ""
    return "geojson" if output.lower().endswith((".geojson", ".geo.json")) else "coco"


def _document(arguments, results: Sequence[MapResult]) -> str:
    """The results as the text of the output file: one ``json.dumps`` of the whole document."""
    if _format(arguments) == "geojson":
        document = to_geojson(results)
    else:
        document = to_coco(results, rle=arguments.rle)
    return json.dumps(document, allow_nan=False) + "\n"


def _integer(minimum: int = -(2**31)) -> Callable[[str], int]:
    """An argument type: an integer from ``minimum`` to the largest 32-bit one."""

    def parse(text: str) -> int:
        try:
            value = int(text)
        except ValueError:
            raise argparse.ArgumentTypeError(f"expected an integer, got {text!r}") from None
        if not minimum <= value <= _INT32_MAX:
            raise argparse.ArgumentTypeError(
                f"expected an integer from {minimum} to {_INT32_MAX}, got {value}"
            )
        return value

    return parse


def _finite(text: str) -> float:
    try:
        value = float(text)
    except ValueError:
        raise argparse.ArgumentTypeError(f"expected a number, got {text!r}") from None
    if not math.isfinite(value):
        raise argparse.ArgumentTypeError(f"expected a finite number, got {text!r}")
    return value


def _folder(text: str) -> str:
    if not os.path.isdir(text):
        raise argparse.ArgumentTypeError(f"{text}: no such folder")
    return text


def _size(text: str):
    try:
        width, height = (int(part) for part in text.lower().split("x"))
    except ValueError:
        raise argparse.ArgumentTypeError(f"expected WIDTHxHEIGHT, got {text!r}") from None
    if not (0 < width <= _INT32_MAX and 0 < height <= _INT32_MAX):
        raise argparse.ArgumentTypeError(f"sizes must be positive 32-bit integers, got {text!r}")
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


def _library_line() -> str:
    """The loaded library, as ``--version`` shows it; raises OSError when it cannot be loaded."""
    from ._library import library

    loaded = library()
    version = getattr(sys.modules[__package__], "library_version", None)
    if version is None:
        return f"library {loaded._name}"
    number = version()
    if not isinstance(number, str):
        number = ".".join(str(part) for part in number)
    return f"library {number} {loaded._name}"


def _one_line(error: Exception) -> str:
    """A reason of several lines (every place a library was looked for) as one line."""
    first, *rest = str(error).splitlines() or [""]
    return " ".join([first, "; ".join(line.strip() for line in rest)]) if rest else first


class _Version(argparse.Action):
    """``--version``: the package's version and the library it loads, which may differ."""

    def __init__(self, option_strings, dest, **kwargs):
        super().__init__(option_strings, dest, nargs=0, default=argparse.SUPPRESS, **kwargs)

    def __call__(self, parser, namespace, values, option_string=None):
        print(f"{PROGRAM} {__version__} (Python package)")
        try:
            print(_library_line())
        except OSError as error:
            parser.exit(1, f"{PROGRAM}: the library cannot be loaded: {_one_line(error)}\n")
        parser.exit(0)


def _subcommand(commands, name: str, **kwargs) -> argparse.ArgumentParser:
    """A subcommand's parser with the options every subcommand has."""
    parser = commands.add_parser(name, **kwargs)
    parser.add_argument(
        "-q", "--quiet", action="store_true", help="no progress bar and no summary, errors only"
    )
    return parser


def _add_output(parser: argparse.ArgumentParser) -> None:
    parser.add_argument("-o", "--output", help="file to write (default: standard output)")
    parser.add_argument(
        "--format",
        choices=("coco", "geojson"),
        help="COCO-style JSON or GeoJSON (default: geojson for a .geojson output, else coco)",
    )


def _add_segment(commands) -> None:
    segment = _subcommand(
        commands,
        "segment",
        help="probability maps to scored contours",
        description="Threshold probability maps (.npy or .npz, or 8-bit or 16-bit grayscale "
        "PNG) into scored contours in their images.",
    )
    segment.add_argument("inputs", nargs="+", metavar="INPUT", help="map files, folders, globs")
    _add_output(segment)
    segment.add_argument(
        "--threshold",
        type=_finite,
        default=0.5,
        metavar="T",
        help="a pixel belongs to a region above T (default 0.5)",
    )
    for bound in ("min-mask-area", "max-mask-area", "min-image-area", "max-image-area"):
        space = "map" if "mask" in bound else "image"
        segment.add_argument(
            f"--{bound}",
            type=_integer(0),
            metavar="PIXELS",
            help=f"inclusive bound, {space} pixels",
        )
    segment.add_argument(
        "--max-contours",
        type=_integer(0),
        metavar="N",
        help="most contours a map (default: no limit)",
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
        type=_folder,
        metavar="FOLDER",
        help="letterbox each map into the picture named like it in FOLDER",
    )
    segment.add_argument(
        "--category-id", type=_integer(), default=1, metavar="N", help="category of every contour"
    )
    segment.add_argument(
        "--workers", type=_integer(1), default=1, metavar="N", help="processes to use"
    )
    segment.add_argument(
        "--scheduler", metavar="ADDRESS", help="run on the Dask cluster at ADDRESS instead"
    )
    _add_rle(segment)
    _add_class_options(segment)
    segment.set_defaults(run=_segment)


def _add_merge(commands) -> None:
    merge = _subcommand(
        commands,
        "merge",
        help="fuse close contours of each image",
        description="Fuse the contours of each image lying at most KERNEL_SIZE - 1 pixels apart.",
    )
    merge.add_argument("results", help="a JSON file written by quorbel segment")
    merge.add_argument(
        "--kernel-size",
        type=_integer(1),
        required=True,
        metavar="K",
        help="side of the closing square",
    )
    _add_output(merge)
    _add_rle(merge)
    merge.set_defaults(run=_merge)


def _add_measure(commands) -> None:
    measure = _subcommand(
        commands,
        "measure",
        help="IoU, IoS and boundary distance of targets against contours",
        description="Measure each target contour against each contour of the same image: by "
        "default the largest contour of each image against the others.",
    )
    measure.add_argument("results", help="a JSON file written by quorbel segment")
    measure.add_argument(
        "--target", metavar="RESULTS", help="the targets: another such file, matched by file name"
    )
    which = measure.add_mutually_exclusive_group()
    which.add_argument(
        "--whole-set", action="store_true", help="one measure against the union of the contours"
    )
    which.add_argument(
        "--best",
        type=_integer(1),
        metavar="N",
        help="only each target's N best matches: highest IoU first, then shortest distance",
    )
    measure.add_argument("-o", "--output", help="file to write (default: standard output)")
    measure.set_defaults(run=_measure)


def _add_mask(commands) -> None:
    mask = _subcommand(
        commands,
        "mask",
        help="write each image blanked outside its contours",
        description="Write, for each image, a PNG that is 0 outside its contours: its picture "
        "with --pictures, else a mask of 255 inside.",
    )
    mask.add_argument("results", help="a JSON file written by quorbel segment")
    mask.add_argument("--out-dir", required=True, help="folder for the PNG files")
    mask.add_argument(
        "--pictures", type=_folder, metavar="FOLDER", help="the pictures, named like the maps"
    )
    mask.add_argument(
        "--morph-iterations",
        type=_integer(),
        default=0,
        metavar="N",
        help="grow (> 0) or shrink (< 0) the regions by N steps",
    )
    mask.set_defaults(run=_mask)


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


def _rle(arguments) -> bool:
    """Whether to write run-length counts; a usage error for GeoJSON, which has none."""
    if arguments.rle and _format(arguments) == "geojson":
        raise UsageError("--rle is for COCO output; GeoJSON holds polygons")
    return arguments.rle


def _class_settings(arguments) -> dict:
    """The settings of the format and multi-class options, for ``batch.SegmentSettings``."""
    return dict(
        rle=_rle(arguments),
        channel_axis=arguments.channel_axis,
        class_names=arguments.class_names,
        skip_classes=tuple(arguments.skip_class),
    )


def _add_draw(commands) -> None:
    draw = _subcommand(
        commands,
        "draw",
        help="draw each image's contours, categories and scores into a PNG",
        description="Draw each image of a result file with its contours (in their category's "
        "colour), categories and scores over it: its picture with --pictures, else its map.",
    )
    draw.add_argument("results", help="a JSON file written by quorbel segment")
    draw.add_argument("-o", "--out-dir", required=True, help="folder for the PNG files")
    draw.add_argument(
        "--pictures", type=_folder, metavar="FOLDER", help="the pictures, named like the maps"
    )
    draw.set_defaults(run=_draw)


def _draw(arguments) -> int:
    from . import draw

    results = _load(arguments.results)
    paths = _png_paths(results, arguments.out_dir, arguments.pictures)
    _out_dir(arguments.out_dir)
    run = _Run("draw", len(results), "image", arguments.quiet)
    for result in results:
        try:
            _check_room(result.image_width, result.image_height, 3)
            image = draw.background(result, arguments.pictures)
            _save_png(np.asarray(draw.draw_result(result, image)), paths[result.image_id])
        except OSError as error:
            run.done(result.path, error=_reason(error))
            continue
        except (ValueError, TypeError, MemoryError) as error:
            run.done(result.path, error=str(error) or type(error).__name__)
            continue
        run.done(result.path, len(result.regions))
    return run.finish()


#: Each subcommand's parser, in the order ``--help`` lists them.
SUBCOMMANDS = (_add_segment, _add_merge, _add_measure, _add_mask, _add_draw)


def _parser() -> argparse.ArgumentParser:
    parser = _Parser(
        prog=PROGRAM,
        description="Post-process segmentation maps with the Quorbel library.",
        formatter_class=argparse.RawDescriptionHelpFormatter,
        epilog=__doc__.split("\n\n")[1],
    )
    parser.add_argument(
        "--version", action=_Version, help="the package's version and the library it loads"
    )
    commands = parser.add_subparsers(dest="command", required=True, metavar="COMMAND")
    for add in SUBCOMMANDS:
        add(commands)
    return parser


def _connect(address: str):
    """A client of the Dask scheduler at ``address``, or a usage error saying why not."""
    try:
        from distributed import Client
    except ImportError:
        raise UsageError(
            "--scheduler needs Dask's distributed package (Debian: python3-distributed)"
        ) from None
    try:
        client = Client(address, timeout=SCHEDULER_TIMEOUT)
    except OSError:
        raise UsageError(
            f"{address}: no Dask scheduler answered within {SCHEDULER_TIMEOUT} s"
        ) from None
    except (ValueError, TypeError) as error:
        raise UsageError(f"{address}: not a Dask scheduler's address: {error}") from None
    try:
        client.wait_for_workers(1, timeout=SCHEDULER_TIMEOUT)
    except OSError:  # the tasks would wait for a worker for ever
        client.close()
        raise UsageError(
            f"{address}: the Dask scheduler has no worker (none joined within "
            f"{SCHEDULER_TIMEOUT} s)"
        ) from None
    return client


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
    jobs = batch.make_jobs(expand_inputs(arguments.inputs), settings)
    if arguments.output is not None and os.path.isfile(arguments.output):
        for job in jobs:
            if _same_file(arguments.output, job.source):
                raise UsageError(f"{arguments.output}: cannot write it: it is one of the maps")

    def produce(output: _Output) -> _Run:
        client = _connect(arguments.scheduler) if arguments.scheduler else None
        run = _Run("segment", len(jobs), "map", arguments.quiet)
        if client is not None:
            from .cluster import segment_on_dask

            with client:
                results = segment_on_dask(jobs, client, run.segmented)
        else:
            results = batch.segment_batch(jobs, arguments.workers, run.segmented)
        output.write(_document(arguments, results))
        return run

    return _writing(arguments.output, produce)


def _load(path: str) -> List[MapResult]:
    """The results in a file written by ``segment`` or ``merge``; a ``ReadError`` if not."""
    try:
        return batch.load_results(path)
    except OSError as error:
        raise ReadError(f"{path}: cannot read it: {_reason(error)}") from None
    except KeyError as error:
        raise ReadError(f"{path}: cannot read it: no {error} field") from None
    except (ValueError, IndexError, TypeError, AttributeError) as error:
        raise ReadError(f"{path}: cannot read it: {error}") from None


def _merged_regions(arguments, result: MapResult, merged) -> Tuple[Region, ...]:
    """The merged regions, each named like the category it took."""
    names = {region.category_id: region.category_name for region in result.regions}
    return regions_of(
        [(r.contour, r.score, r.label, names.get(r.label, "")) for r in merged],
        image_width=result.image_width,
        image_height=result.image_height,
        rle=_rle(arguments),
    )


def _merge(arguments) -> int:
    _rle(arguments)
    def produce(output: _Output) -> _Run:
        results = _load(arguments.results)
        run = _Run("merge", len(results), "image", arguments.quiet)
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
            merged.append(with_regions(result, _merged_regions(arguments, result, regions)))
            run.done(result.path, len(regions))
        output.write(_document(arguments, merged))
        return run

    return _writing(arguments.output, produce)


def _best(measures: Sequence[ContourMeasure], count: int) -> List[int]:
    """The indices of the ``count`` best matches: highest IoU, then shortest distance, then
    the first."""
    ranked = sorted(
        range(len(measures)), key=lambda k: (-measures[k].iou, measures[k].shortest_distance, k)
    )
    return ranked[:count]


def _measure_rows(arguments, result: MapResult, target: MapResult) -> List[dict]:
    """The rows of one image's measures."""
    contours = [region.contour for region in result.regions]
    aims = list(enumerate(region.contour for region in target.regions))
    first = 0 if arguments.target else 1
    if not arguments.target:  # the largest contour against the others
        aims, contours = aims[:1], contours[1:]
    rows = []
    for index, aim in aims:
        measures = post_process_contour_shortest_distance_and_iou_ios(
            contours,
            aim,
            width=result.image_width,
            height=result.image_height,
            whole_set=arguments.whole_set,
        )
        if arguments.whole_set:
            chosen = [(None, measure) for measure in measures]
        elif arguments.best is not None:
            chosen = [(first + k, measures[k]) for k in _best(measures, arguments.best)]
        else:
            chosen = [(first + k, measure) for k, measure in enumerate(measures)]
        rows.extend(
            {
                "image_id": result.image_id,
                "file_name": result.path,
                "target": index,
                "contour": contour,
                **measure._asdict(),
            }
            for contour, measure in chosen
        )
    return rows


def _same_file(path: str, other: str) -> bool:
    try:
        return os.path.samefile(path, other)
    except OSError:
        return False


def _measure(arguments) -> int:
    def produce(output: _Output) -> _Run:
        results = _load(arguments.results)
        if arguments.target is None or _same_file(arguments.target, arguments.results):
            targets = results  # read once
        else:
            targets = _load(arguments.target)
        by_name = {target.path: target for target in targets}
        run = _Run("measure", len(results), "image", arguments.quiet)
        # The rows are written image by image, the same text as one json.dumps of the whole
        # document, so that the progress bar runs to the end and no list of every row is held.
        output.write('{"measures": [')
        separator = ""
        for result in results:
            target = by_name.get(result.path)
            if target is None:
                run.done(result.path, error=f"no image of that name in {arguments.target}")
                continue
            try:
                rows = _measure_rows(arguments, result, target)
            except (QuorbelError, ValueError, TypeError) as error:
                run.done(result.path, error=str(error))
                continue
            if rows:
                output.write(separator + json.dumps(rows)[1:-1])
                separator = ", "
            run.done(result.path, len(result.regions) - (0 if arguments.target else 1))
        output.write("]}\n")
        return run

    return _writing(arguments.output, produce)


def _png_paths(
    results: Sequence[MapResult], folder: str, pictures: Optional[str] = None
) -> Dict[int, str]:
    """The PNG each image is written to in ``folder``, named like its map, by image id; a usage
    error when two images would write the same file (``a.npy`` and ``a.png``, or maps of one
    name in two folders), or one would write over its own map or its picture in ``pictures``."""
    paths: Dict[int, str] = {}
    writers: Dict[str, MapResult] = {}
    for result in results:
        stem = os.path.splitext(os.path.basename(result.path))[0]
        path = os.path.join(folder, stem + ".png")
        other = writers.setdefault(os.path.normcase(path), result)
        if other is not result:
            raise UsageError(f"{other.path} and {result.path} would both write {path}")
        picture = find_picture(pictures, result.path) if pictures else None
        for source, what in ((result.path, "map"), (picture, "picture")):
            if source is not None and _same_file(path, source):
                raise UsageError(f"{path}: cannot write it: it is the {what} of {result.path}")
        paths[result.image_id] = path
    return paths


def _out_dir(path: str) -> None:
    """Makes the folder the files are written to, or raises a usage error saying why not."""
    if os.path.exists(path) and not os.path.isdir(path):
        raise UsageError(f"{path}: cannot write into it: it is not a folder")
    try:
        os.makedirs(path, exist_ok=True)
        descriptor, probe = tempfile.mkstemp(dir=path, prefix=".quorbel.", suffix=".part")
        os.close(descriptor)
        os.unlink(probe)
    except OSError as error:
        raise UsageError(f"{path}: cannot write into it: {_reason(error)}") from None


def _available_memory() -> Optional[int]:
    """The bytes of memory free now, where the system says (Linux)."""
    try:
        return os.sysconf("SC_AVPHYS_PAGES") * os.sysconf("SC_PAGE_SIZE")
    except (AttributeError, ValueError, OSError):
        return None


def _check_room(width: int, height: int, channels: int) -> None:
    """Refuses an image too large to hold, before it is allocated."""
    needed = width * height * channels
    available = _available_memory()
    if available is not None and needed > available:
        raise ValueError(
            f"a {width} x {height} image needs {needed / 2**30:.1f} GiB, more than the "
            f"{available / 2**30:.1f} GiB of memory free"
        )


def _mask_image(arguments, result: MapResult) -> np.ndarray:
    """The picture, or a mask of 255, that the contours of ``result`` blank."""
    from PIL import Image

    if not arguments.pictures:
        _check_room(result.image_width, result.image_height, 1)
        return np.full((result.image_height, result.image_width), 255, dtype=np.uint8)
    picture = find_picture(arguments.pictures, result.path)
    if picture is None:
        raise ValueError(f"no picture named like it in {arguments.pictures}")
    with Image.open(picture) as opened:
        width, height = opened.size
        if (height, width) != (result.image_height, result.image_width):
            raise ValueError(
                f"{picture} is {width} x {height}, the contours' image "
                f"{result.image_width} x {result.image_height}"
            )
        _check_room(width, height, 3)
        return np.array(opened.convert("RGB"))


def _save_png(image: np.ndarray, path: str) -> None:
    """Writes the PNG atomically: a file beside it, renamed onto it when whole."""
    from PIL import Image

    descriptor, temporary = _temporary_beside(path)
    try:
        with os.fdopen(descriptor, "wb") as file:
            Image.fromarray(image).save(file, format="PNG")
        os.chmod(temporary, _file_mode(path))
        os.replace(temporary, path)
    except BaseException:
        os.unlink(temporary)
        raise


def _mask(arguments) -> int:
    from PIL import Image

    results = _load(arguments.results)
    paths = _png_paths(results, arguments.out_dir, arguments.pictures)
    _out_dir(arguments.out_dir)
    run = _Run("mask", len(results), "image", arguments.quiet)
    # The size of each picture is checked against the memory free before it is decoded, in
    # place of Pillow's own limit on pixels.
    limit, Image.MAX_IMAGE_PIXELS = Image.MAX_IMAGE_PIXELS, None
    try:
        for result in results:
            try:
                image = _mask_image(arguments, result)
                gen_mask_on_image_according_to_contours(
                    image,
                    [region.contour for region in result.regions],
                    morph_iterations=arguments.morph_iterations,
                )
                _save_png(image, paths[result.image_id])
            except OSError as error:
                run.done(result.path, error=_reason(error))
                continue
            except (ValueError, TypeError, QuorbelError, MemoryError) as error:
                run.done(result.path, error=str(error) or type(error).__name__)
                continue
            run.done(result.path, len(result.regions))
    finally:
        Image.MAX_IMAGE_PIXELS = limit
    return run.finish()


def main(argv: Optional[Sequence[str]] = None) -> int:
    """Runs the command line with ``argv`` (default: ``sys.argv[1:]``); returns the exit status."""
    arguments = _parser().parse_args(argv)
    if not getattr(arguments, "scheduler", None):  # a cluster's workers load their own
        # Said once, before any work, rather than as the failure of every map.
        from ._library import library

        try:
            library()
        except OSError as error:
            reason = f"the library cannot be loaded: {_one_line(error)}"
            print(f"{PROGRAM} {arguments.command}: {reason}", file=sys.stderr)
            return 1
    try:
        return arguments.run(arguments)
    except UsageError as error:
        print(f"{PROGRAM} {arguments.command}: {error}", file=sys.stderr)
        return 2
    except (ReadError, WriteError) as error:
        print(f"{PROGRAM} {arguments.command}: {error}", file=sys.stderr)
        return 1
    except BrokenPipeError:  # the reader of the output went away (for example `| head`)
        os.dup2(os.open(os.devnull, os.O_WRONLY), sys.stdout.fileno())
        return 1
    except KeyboardInterrupt:  # the output was left as it was
        print(f"{PROGRAM} {arguments.command}: interrupted", file=sys.stderr)
        return 130
