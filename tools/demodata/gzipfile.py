"""Single-member gzip files as common tools write them (with the original file name in the header), and
byte-for-byte reproducible: the modification time is fixed at 0."""

import gzip
import io
import os


def gzip_bytes(data, member_name):
    buffer = io.BytesIO()
    with gzip.GzipFile(filename=member_name, mode="wb", fileobj=buffer, compresslevel=9, mtime=0) as stream:
        stream.write(data)
    return buffer.getvalue()


def write_atomically(path, data):
    """Write through a temporary file in the same folder, so that a reader never sees half a file."""
    temporary = f"{path}.tmp{os.getpid()}"
    with open(temporary, "wb") as stream:
        stream.write(data)
    os.replace(temporary, path)
