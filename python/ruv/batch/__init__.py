# SPDX-FileCopyrightText: 2026 the ruv authors
# SPDX-License-Identifier: BSD-3-Clause
"""Corpus-scale encode, decode and score, on one machine or many (Dask distributed).

    python3 -m ruv.batch MANIFEST OUT --scheduler serial | local:N | tcp://HOST:PORT

The same command runs in one process, on a local cluster of N worker
processes, or on a running Dask scheduler's workers. See ``run_batch``.
"""

from .manifest import Item, read_manifest
from .report import Settings
from .runner import BatchResult, run_batch

__all__ = ["BatchResult", "Item", "Settings", "read_manifest", "run_batch"]
