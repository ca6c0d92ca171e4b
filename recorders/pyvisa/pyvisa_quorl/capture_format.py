"""What makes a file a capture, as capture/capture_format.h says it for quorl
and the recording library: the first line every recorder writes, and the
name a recording takes when it is given none."""

FORMAT_NAME = "quorl-capture"
FORMAT_VERSION = 1
HEADER = b'{"format": "quorl-capture", "version": 1}\n'
DEFAULT_CAPTURE = "quorl-capture.jsonl"
