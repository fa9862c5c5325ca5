"""Exceptions: the library's result codes, raised instead of returned."""
from __future__ import annotations

import _zant

# What each result code means, in the words a status tool prints.
REASONS: dict[int, str] = {
    _zant.ZANT_INVALID_PARAMETER: "invalid parameter (an argument is out of range, or the "
    "display driver or the registry refused the request)",
    _zant.ZANT_FUNCTION_NOT_SUPPORTED: "not supported (the adapter or the board model does "
    "not offer this function)",
    _zant.ZANT_DEVICE_NOT_FOUND: "device not found (a resource the call needs is out of reach)",
    4: "the driver answered with a non-zero status",
}


class KtError(Exception):
    """Base of every error this package raises."""


class ZantError(KtError):
    """A library function returned a result code other than ZANT_NO_ERROR.

    `code` is the result code, `function` the library function's name.
    """

    def __init__(self, code: int, function: str) -> None:
        self.code = code
        self.function = function
        super().__init__(f"{function}: {reason(code)}")

    @staticmethod
    def for_code(code: int, function: str) -> ZantError:
        """The exception of the class that matches `code` from `function`."""
        kind: type[ZantError] = _PARTIAL.get((function, code), _BY_CODE.get(code, ZantError))
        return kind(code, function)


class InvalidParameter(ZantError):
    """ZANT_INVALID_PARAMETER: an argument out of range, or the driver or registry refused."""


class NotSupported(ZantError):
    """ZANT_FUNCTION_NOT_SUPPORTED: the adapter or the board model lacks the function."""


class DeviceNotFound(ZantError):
    """ZANT_DEVICE_NOT_FOUND: a resource the call needs is out of reach."""


class CleanupNotRun(DeviceNotFound):
    """zantSetGenlockMode answered 3: the genlock mode IS set, but the
    post-genlock cleanup program did not run, so the outputs may not have
    resumed cleanly. `done` is True: the change itself was made.
    """

    done = True
    reason = ("the interactive desktop could not be entered, or the program could not "
              "be started")

    def __init__(self, code: int, function: str) -> None:
        super().__init__(code, function)
        self.args = (f"{function}: genlock mode set, but the cleanup program did not run: "
                     f"{self.reason}",)


class NoBoardError(KtError):
    """No board or stock adapter was found (zantInit answered nothing)."""


class BoardClosedError(KtError):
    """The board was used after close() or after its `with` block ended."""


_BY_CODE: dict[int, type[ZantError]] = {
    _zant.ZANT_INVALID_PARAMETER: InvalidParameter,
    _zant.ZANT_FUNCTION_NOT_SUPPORTED: NotSupported,
    _zant.ZANT_DEVICE_NOT_FOUND: DeviceNotFound,
}

# Results that report a change made with something after it left undone:
# (function, code) and the exception that says so.
_PARTIAL: dict[tuple[str, int], type[ZantError]] = {
    ("zantSetGenlockMode", _zant.ZANT_DEVICE_NOT_FOUND): CleanupNotRun,
}


def reason(code: int) -> str:
    """The library's reason for a result code, in words."""
    return REASONS.get(code, f"result code {code}")
