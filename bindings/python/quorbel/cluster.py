"""The segmentation batch on a Dask distributed cluster.

``segment_on_dask`` sends one task per map to the cluster's workers; each worker reads its map
from the path (made absolute here), so the files must be where the workers can see them: a
shared or network file system, or the same copy on every machine. Every worker needs numpy,
this package and the Quorbel library (``QUORBEL_LIBRARY`` in the worker's environment, or a
library the package finds by itself). The results are those of ``batch.segment_batch``, in the
same order, so the files written from them are identical.
"""

from typing import TYPE_CHECKING, Callable, List, Optional, Sequence, Union

from .batch import MapJob, MapResult, segment_job

if TYPE_CHECKING:
    import distributed

__all__ = ["segment_on_dask"]


def segment_on_dask(
    jobs: Sequence[MapJob],
    scheduler: Union[str, "distributed.Client"],
    on_result: Optional[Callable[[MapResult], None]] = None,
) -> List[MapResult]:
    """Segments every job on the cluster whose scheduler listens at ``scheduler`` (an address
    such as ``tcp://10.0.0.5:8786``, or a ``distributed.Client``), and returns the results in
    the jobs' order; ``on_result`` is called here as each one arrives."""
    from distributed import Client, as_completed

    client = scheduler if isinstance(scheduler, Client) else Client(scheduler)
    try:
        futures = client.map(segment_job, list(jobs), pure=False)
        results = {}
        for future in as_completed(futures):
            result = future.result()
            results[result.image_id] = result
            if on_result:
                on_result(result)
        return [results[job.image_id] for job in jobs]
    finally:
        if client is not scheduler:
            client.close()
