"""What the user sees: the screen's pixels, saved as PNG, and compared with the headless pictures
of the same screen.

The root window is read with xwd, as a screenshot tool reads it. Under a compositing manager that
gives each window's own pixels instead of the manager's blend (a see-through window's transparent
parts read black), so a session with one keeps its screen in a file (Xvfb's -fbdir), which holds
what a display would show, the pointer included, and the screen is read from there."""
import os
import struct
import subprocess

from PIL import Image, ImageChops

# The screen file of the session's virtual server, set by session.Desktop.
FRAMEBUFFER = "WRENLY_DESKTOP_FRAMEBUFFER"


def capture():
    """The whole screen as an RGB image."""
    framebuffer = os.environ.get(FRAMEBUFFER)
    if framebuffer and os.path.exists(framebuffer):
        with open(framebuffer, "rb") as f:
            return read_xwd(f.read())
    data = subprocess.run(["xwd", "-root", "-silent"], capture_output=True, timeout=20, check=True).stdout
    return read_xwd(data)


def read_xwd(data):
    fields = struct.unpack(">25I", data[:100])
    header_size, width, height = fields[0], fields[4], fields[5]
    byte_order, bits_per_pixel, bytes_per_line, ncolors = fields[7], fields[11], fields[12], fields[19]
    raws = {(32, 0): "BGRX", (32, 1): "XRGB", (24, 0): "BGR", (24, 1): "RGB"}
    if (bits_per_pixel, byte_order) not in raws:
        raise ValueError(f"xwd gave {bits_per_pixel} bits a pixel; the suite reads 24 or 32")
    start = header_size + ncolors * 12
    raw = raws[bits_per_pixel, byte_order]
    return Image.frombytes("RGB", (width, height), data[start:start + bytes_per_line * height], "raw", raw,
                           bytes_per_line)


def save(image, path):
    image.save(path)
    return path


def difference(a, b):
    """(pixels that differ, largest channel difference) between two pictures of one size."""
    diff = ImageChops.difference(a.convert("RGB"), b.convert("RGB"))
    largest = max(high for _, high in diff.getextrema())
    differing = sum(1 for p in diff.getdata() if p != (0, 0, 0))
    return differing, largest


def dark_fraction(image, box):
    """The share of the box's pixels that are (nearly) black."""
    region = image.crop(box).convert("L")
    pixels = list(region.getdata())
    return sum(1 for p in pixels if p < 16) / max(1, len(pixels))
