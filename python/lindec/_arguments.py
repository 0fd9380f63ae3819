"""Python arguments as the words of ``lindec decode``'s command line.

Every keyword option is one of decode's flags, spelt with underscores
(``glitch_filter=...`` is ``--glitch-filter ...``), and is checked by
decode's own parser, so a flag the command gains works here at once.
"""

import os
import tempfile

# Flags that choose what the command writes or how it talks to a terminal:
# the tables take their place here.
_OUTPUT_FLAGS = {
    "format", "output", "o", "view", "layers", "errors_only", "id", "color",
    "progress", "quiet", "phase_times", "timing", "only_bus", "plugin", "help",
}


def _flag_words(name, value):
    """The words of one keyword option: nothing for None or False, the flag
    alone for True, the flag once per item of a list, tuple or dict."""
    flag = "--" + name.replace("_", "-")
    if value is None or value is False:
        return []
    if value is True:
        return [flag]
    if isinstance(value, dict):
        return [word for key, item in value.items() for word in (flag, f"{key}={item}")]
    if isinstance(value, (list, tuple)):
        return [word for item in value for word in _flag_words(name, item)]
    return [flag, os.fspath(value) if isinstance(value, os.PathLike) else str(value)]


def option_words(options):
    """Decode's flags for the keyword options; ValueError for an output flag."""
    words = []
    for name, value in options.items():
        if name in _OUTPUT_FLAGS:
            raise ValueError(
                f"{name!r} chooses what the lindec command writes; the tables hold everything")
        words += _flag_words(name, value)
    return words


def _looks_like_ldf_text(text):
    return "\n" in text or text.lstrip().startswith("LIN_description_file")


class Inputs:
    """The capture and LDF as files, temporary ones for bytes and LDF text,
    removed on close."""

    def __init__(self, capture, ldf):
        self._temporary = []
        self.capture = self._capture_path(capture)
        self.ldf = self._ldf_path(ldf)

    def _write(self, data, suffix):
        handle, path = tempfile.mkstemp(prefix="lindec-", suffix=suffix)
        with os.fdopen(handle, "wb") as file:
            file.write(data)
        self._temporary.append(path)
        return path

    def _capture_path(self, capture):
        if isinstance(capture, (bytes, bytearray, memoryview)):
            return self._write(bytes(capture), "")
        if isinstance(capture, (str, os.PathLike)):
            return os.fspath(capture)
        raise TypeError(f"capture is a path or bytes, not {type(capture).__name__}")

    def _ldf_path(self, ldf):
        if ldf is None or ldf == "auto":
            return ldf
        if isinstance(ldf, (bytes, bytearray)):
            return self._write(bytes(ldf), ".ldf")
        if isinstance(ldf, str) and _looks_like_ldf_text(ldf):
            return self._write(ldf.encode("utf-8"), ".ldf")
        if isinstance(ldf, (str, os.PathLike)):
            return os.fspath(ldf)
        raise TypeError(f"ldf is a path, LDF text or 'auto', not {type(ldf).__name__}")

    def close(self):
        for path in self._temporary:
            try:
                os.remove(path)
            except OSError:
                pass
        self._temporary = []


def _bus_words(bus):
    """--bus for each bus: "CHANNEL[:LDF]", a list of them, or a dict of
    channel to LDF (None: layer 1 only)."""
    if bus is None:
        return []
    if isinstance(bus, dict):
        bus = [str(channel) if ldf is None else f"{channel}:{os.fspath(ldf)}"
               for channel, ldf in bus.items()]
    elif isinstance(bus, (str, int)):
        bus = [bus]
    return [word for item in bus for word in ("--bus", str(item))]


def decode_words(inputs, channel, bus, options, plugin):
    """The whole command line of the decode, without the command's name."""
    words = [inputs.capture, "--plugin", plugin]
    if inputs.ldf is not None:
        words += ["--ldf", inputs.ldf]
    if channel is not None:
        words += ["--channel", str(channel)]
    words += _bus_words(bus)
    return words + option_words(options)
