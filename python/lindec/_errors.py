"""The errors lindec raises, each with the lindec command's message."""


class LindecError(Exception):
    """A decode that failed: the plug-in could not start or a layer failed."""


class CaptureError(LindecError):
    """The capture cannot be read: a missing file, an unknown format, a bad channel."""


class LdfError(LindecError):
    """The LDF cannot be read or loaded; the message carries its messages."""
