"""Multi-class probability maps: one array of C class channels, each segmented on its own."""

from typing import Iterable, List, NamedTuple, Optional, Sequence

import numpy as np
import numpy.typing as npt

from ._functions import post_process_one_mask_for_semantic_seg
from ._types import MaskGeometry

__all__ = ["ClassContour", "class_channels", "class_names_of", "segment_classes"]


class ClassContour(NamedTuple):
    """One region of one class channel: its contour in the image, its score, the channel's
    index as its category id, and the channel's name."""

    contour: np.ndarray
    score: float
    category_id: int
    category: str


def class_channels(probabilities: npt.ArrayLike, channel_axis: Optional[int] = None) -> np.ndarray:
    """A 3-D array as (C, H, W) channels, a view when it can be. ``channel_axis`` names the
    class axis; None takes the first, or the last when it is the shorter of the two (an
    (H, W, C) array of a few classes)."""
    array = np.asarray(probabilities)
    if array.ndim != 3:
        raise ValueError(f"class probabilities must be a 3-D array, got shape {array.shape}")
    if channel_axis is None:
        channel_axis = 2 if array.shape[2] < array.shape[0] else 0
    if isinstance(channel_axis, bool) or not isinstance(channel_axis, (int, np.integer)):
        raise TypeError(f"channel_axis must be an integer, got {type(channel_axis).__name__}")
    if not -3 <= channel_axis < 3:
        raise ValueError(f"channel_axis must be one of the 3 axes (-3 to 2), got {channel_axis}")
    return np.moveaxis(array, channel_axis, 0)


def class_names_of(count: int, class_names: Optional[Sequence[str]] = None) -> List[str]:
    """The names of ``count`` channels: the given ones (one per channel), else ``class k``."""
    if class_names is None:
        return [f"class {k}" for k in range(count)]
    names = list(class_names)
    if not all(isinstance(name, str) for name in names):
        raise TypeError("class_names must be strings")
    if len(names) != count:
        raise ValueError(f"{len(names)} class names for {count} class channels")
    return names


def segment_classes(
    probabilities: npt.ArrayLike,
    geometry: Optional[MaskGeometry] = None,
    *,
    channel_axis: Optional[int] = None,
    class_names: Optional[Sequence[str]] = None,
    skip: Iterable[int] = (),
    **options,
) -> List[ClassContour]:
    """Segment every class channel of a (C, H, W) or (H, W, C) probability array on its own,
    as ``post_process_one_mask_for_semantic_seg`` does one map (``geometry`` and ``options``,
    the threshold and the bounds, are passed on for each channel).

    Channel k gives category id k, named ``class_names[k]`` (default ``class k``); the
    channels in ``skip`` (a background channel, say) are left out. Returns ``ClassContour``
    tuples, channel after channel, each channel's largest first.
    """
    channels = class_channels(probabilities, channel_axis)
    names = class_names_of(len(channels), class_names)
    skipped = set()
    for k in skip:
        if isinstance(k, bool) or not isinstance(k, (int, np.integer)):
            raise TypeError(f"skip must hold channel indices, got {k!r}")
        if not 0 <= k < len(channels):
            raise ValueError(f"skip: there is no class channel {k} of {len(channels)}")
        skipped.add(int(k))
    found: List[ClassContour] = []
    for k, channel in enumerate(channels):
        if k in skipped:
            continue
        for contour, score in post_process_one_mask_for_semantic_seg(channel, geometry, **options):
            found.append(ClassContour(contour, score, k, names[k]))
    return found
