"""The scale benchmark's numpy peer: the tool's output lines as a short numpy program
computes them.

Usage: numpy_raster.py FOLDER LIST. For each data file named in FOLDER/LIST and each X of
FOLDER/Raster.csv it writes a line "X,Y" CR LF to the output file the tool names (the data
file's name less its last five bytes, then "B.CSV"): Y interpolated on the data's line
between its neighbouring pairs, its magnitude rounded half up to tenths, negated. X and Y
are read as single precision, as the tool holds them; numpy.interp works in double inside,
and its result is narrowed back. The numbers' text is printf's "%.7g", not the tool's form.
Exit status 0, or non-zero with a message on standard error.
"""
import os
import sys

import numpy as np

DROPPED_NAME_BYTES = 5


def rounded_negated(y):
    """The magnitude rounded half up to tenths, negated; zero stays +0."""
    tenths = np.floor(np.abs(y).astype(np.float64) * 10.0 + 0.5)
    return (-(tenths / 10.0)).astype(np.float32) + np.float32(0.0)


def main():
    if len(sys.argv) != 3:
        sys.exit("usage: numpy_raster.py FOLDER LIST")
    folder, listing = sys.argv[1], sys.argv[2]
    with open(os.path.join(folder, listing), encoding="latin-1") as names_file:
        names = [line.strip() for line in names_file if line.strip()]
    raster = np.loadtxt(os.path.join(folder, "Raster.csv"), delimiter=",",
                        dtype=np.float32, ndmin=1)
    for name in names:
        if len(name) < DROPPED_NAME_BYTES:
            sys.exit("data file name too short: " + name)
        pairs = np.loadtxt(os.path.join(folder, name), delimiter=",", dtype=np.float32,
                           ndmin=2)
        y = np.interp(raster, pairs[:, 0], pairs[:, 1]).astype(np.float32)
        lines = np.column_stack((raster, rounded_negated(y)))
        output = os.path.join(folder, name[:-DROPPED_NAME_BYTES] + "B.CSV")
        np.savetxt(output, lines, fmt="%.7g", delimiter=",", newline="\r\n")


if __name__ == "__main__":
    main()
