# SPDX-FileCopyrightText: 2026 the ruv authors
# SPDX-License-Identifier: BSD-3-Clause
"""The one exception type of the ruv package."""

from typing import Optional


class RuvError(Exception):
    """A failure of the codec: bad or damaged coded speech, unreadable audio.

    Attributes:
        name: what went wrong, for programs: ruvfile's status name for a
            stream (``"RUVFILE_ERR_TRUNCATED_BLOCK"``, ``"RUVFILE_ERR_BAD_RATE"``,
            ...; see ``ruv.decode``), the decoder library's for a block it
            refused (``"RuvErrBadBlock"``, ...), or one of the package's own:
            ``"RuvErrNotOneBlock"``, ``"RuvErrStreamNotBlock"`` and
            ``"RuvErrBlockTooLong"`` (``Decoder.decode``), ``"RuvErrBadAudio"``
            (audio that cannot be read or coded).
        message: the same for people, with the byte offset where there is one.
        offset: the byte offset in the stream that the error concerns, or None.
        status: the library's numeric status when the library reported it, or None.

    Arguments that are wrong in themselves (an output rate of 12000, a coding
    mode of 3) raise ValueError or TypeError instead.
    """

    def __init__(self, name: str, message: str, offset: Optional[int] = None,
                 status: Optional[int] = None) -> None:
        super().__init__(message)
        self.name = name
        self.message = message
        self.offset = offset
        self.status = status

    def __reduce__(self):
        # Travels between processes (Dask workers) with every attribute.
        return (type(self), (self.name, self.message, self.offset, self.status))

    def __str__(self) -> str:
        return self.message

    def __repr__(self) -> str:
        return f"RuvError({self.name!r}, {self.message!r})"
