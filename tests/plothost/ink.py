"""The ink of a rendered sheet, as the DXF and PDF overlap tests compare it: grey levels,
a small blur (two passes of a 5 x 5 box, about a millimetre at 50 dpi: two renderers draw a
thin line into neighbouring pixel columns, one solid, one smoothed), then dark pixels."""
import matplotlib.image
import numpy as np


def dark(png_path, shape=None):
    """The dark pixels of a PNG, cut to `shape` (rows, columns) when given."""
    img = matplotlib.image.imread(png_path)
    if img.ndim == 3:
        img = img[..., :3].mean(axis=2)
    if img.dtype != np.float32 and img.max() > 1:
        img = img / 255.0
    img = img.astype(np.float64)
    if shape is not None:
        img = img[: shape[0], : shape[1]]
    for _ in range(2):
        padded = np.pad(img, 2, mode="edge")
        img = sum(padded[dy:dy + img.shape[0], dx:dx + img.shape[1]] for dy in range(5) for dx in range(5)) / 25
    return img < 0.95
