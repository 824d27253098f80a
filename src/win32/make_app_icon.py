#!/usr/bin/env python3
"""Writes the application's icon (icon resource 128) as a Windows .ico file.

The drawing is the one of src/gui/AppIcon.cpp, on the same 64 x 64 canvas: a dark red device with two
rows of keys and a space bar, and a green arrow that points down into it. Each size is rendered from
signed distances (a pixel's coverage is how far its centre lies inside a shape, in pixels), so edges
are smooth without sampling a pixel more than once. Entries are 32-bit images with alpha.

    make_app_icon.py <output.ico>
"""
import math
import struct
import sys

SIZES = (16, 24, 32, 48, 64, 128, 256)
CANVAS = 64.0
PEN_HALF_WIDTH = 1.0   # the outlines are 2 units wide, centred on the shape's edge


def rounded_rect(x, y, w, h, r):
    cx, cy, hx, hy = x + w / 2, y + h / 2, w / 2 - r, h / 2 - r

    def distance(px, py):
        qx, qy = abs(px - cx) - hx, abs(py - cy) - hy
        outside = math.hypot(max(qx, 0.0), max(qy, 0.0))
        return outside + min(max(qx, qy), 0.0) - r

    return distance, (x, y, x + w, y + h)


def polygon(points):
    edges = list(zip(points, points[1:] + points[:1]))

    def distance(px, py):
        nearest = float("inf")
        inside = False
        for (ax, ay), (bx, by) in edges:
            ex, ey = bx - ax, by - ay
            t = max(0.0, min(1.0, ((px - ax) * ex + (py - ay) * ey) / (ex * ex + ey * ey)))
            nearest = min(nearest, math.hypot(px - ax - t * ex, py - ay - t * ey))
            if (ay > py) != (by > py) and px < ax + (py - ay) * ex / ey:
                inside = not inside
        return -nearest if inside else nearest

    xs, ys = [p[0] for p in points], [p[1] for p in points]
    return distance, (min(xs), min(ys), max(xs), max(ys))


# (shape, fill colour, outline colour or None), painted in this order.
DEVICE_RED, DEVICE_EDGE = (192, 0, 0), (90, 0, 0)
KEY = (255, 235, 235)
ARROW_GREEN, ARROW_EDGE = (40, 170, 60), (0, 80, 0)
LAYERS = [(rounded_rect(3, 26, 58, 33, 6), DEVICE_RED, DEVICE_EDGE)]
for row in range(2):
    for key in range(5):
        LAYERS.append((rounded_rect(9 + key * 10.2, 32 + row * 10, 7, 6, 1.5), KEY, None))
LAYERS.append((rounded_rect(16, 52, 32, 4, 1.5), KEY, None))
LAYERS.append((polygon([(25, 2), (39, 2), (39, 14), (48, 14), (32, 30), (16, 14), (25, 14)]),
               ARROW_GREEN, ARROW_EDGE))


def coverage(signed_distance, pixel):
    return max(0.0, min(1.0, 0.5 - signed_distance / pixel))


def render(size):
    """Premultiplied RGBA floats, row by row from the top."""
    pixel = CANVAS / size
    image = [[0.0, 0.0, 0.0, 0.0] for _ in range(size * size)]

    def paint(index, colour, alpha):
        if alpha <= 0.0:
            return
        p = image[index]
        keep = 1.0 - alpha
        for channel in range(3):
            p[channel] = colour[channel] / 255.0 * alpha + p[channel] * keep
        p[3] = alpha + p[3] * keep

    for (distance, (left, top, right, bottom)), fill, outline in LAYERS:
        margin = PEN_HALF_WIDTH + pixel
        x0, y0 = max(0, int((left - margin) / pixel)), max(0, int((top - margin) / pixel))
        x1, y1 = min(size, int((right + margin) / pixel) + 1), min(size, int((bottom + margin) / pixel) + 1)
        for y in range(y0, y1):
            for x in range(x0, x1):
                d = distance((x + 0.5) * pixel, (y + 0.5) * pixel)
                paint(y * size + x, fill, coverage(d, pixel))
                if outline:
                    paint(y * size + x, outline, coverage(abs(d) - PEN_HALF_WIDTH, pixel))
    return image


def icon_image(size):
    """A 32-bit icon image: header, colours bottom-up (straight alpha), then the 1-bit mask."""
    image = render(size)
    header = struct.pack("<IiiHHIIiiII", 40, size, 2 * size, 1, 32, 0, 0, 0, 0, 0, 0)
    colours = bytearray()
    mask_row_bytes = ((size + 31) // 32) * 4
    mask = bytearray()
    for y in reversed(range(size)):
        row_mask = bytearray(mask_row_bytes)
        for x in range(size):
            r, g, b, a = image[y * size + x]
            alpha = round(a * 255)
            if alpha == 0:
                colours += b"\0\0\0\0"
                row_mask[x // 8] |= 0x80 >> (x % 8)
            else:
                colours += bytes(min(255, round(c / a * 255)) for c in (b, g, r)) + bytes([alpha])
        mask += row_mask
    return header + bytes(colours) + bytes(mask)


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    images = [icon_image(size) for size in SIZES]
    offset = 6 + 16 * len(images)
    directory = struct.pack("<HHH", 0, 1, len(images))
    for size, data in zip(SIZES, images):
        side = size if size < 256 else 0   # 0 stands for 256
        directory += struct.pack("<BBBBHHII", side, side, 0, 0, 1, 32, len(data), offset)
        offset += len(data)
    with open(sys.argv[1], "wb") as out:
        out.write(directory)
        for data in images:
            out.write(data)


if __name__ == "__main__":
    main()
