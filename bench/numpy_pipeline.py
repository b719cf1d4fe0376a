#!/usr/bin/env python3
"""The run's job done the way one would do it with numpy and scipy, and timed
side by side with the program.

run mode: reads the points of an uncompressed LAS 1.0 to 1.3 file with numpy
from the positions its header gives, keeps the points whose cell (of `step`
metres, counted from the header's minimum x and y, in single precision as the
program computes it) lies in the 3 by 3 cells around a control point,
triangulates them with scipy.spatial.Delaunay, interpolates linearly at every
control point whose 3 by 3 neighbourhood holds kept points in at least 5
cells, and prints the statistics of the differences (LiDAR minus control) in
the program's words:

    numpy_pipeline.py run lidar.las cp.csv [parse string] [step]

compare mode: runs the program and the run mode on the same files,
interleaved, best of several rounds each (wall time of the whole process,
interpreter start and imports included, as the program's includes its own
start), checks that avgabs, rms, stddev and avg agree to a small tolerance,
and prints the times and their ratio:

    numpy_pipeline.py compare tiecheck lidar.las cp.csv [parse string] [rounds]
"""
import os
import re
import resource
import subprocess
import sys
import time

SEPARATORS = re.compile(r"[\t ,;]+")
LEADING_NUMBER = re.compile(r"[+-]?(\d+\.?\d*|\.\d+)([eE][+-]?\d+)?")
BLOCK = 1 << 20  # records read at a time
STATISTICS = re.compile(r"avgabs/rms/stddev/avg of elevation errors are (\S+)/(\S+)/(\S+)/(\S+) ")


def read_control_points(path, parse):
    """x, y, z of every line the parse string accepts ('x', 'y', 'z', 's')."""
    points = []
    with open(path, "r", errors="replace") as f:
        for line in f:
            fields = [t for t in SEPARATORS.split(line.rstrip("\r\n")) if t]
            if len(fields) < len(parse):
                continue
            value = {}
            for letter, field in zip(parse, fields):
                if letter in "xyz":
                    m = LEADING_NUMBER.match(field)
                    if m is None:
                        break
                    value[letter] = float(m.group(0))
            if len(value) == 3:
                points.append((value["x"], value["y"], value["z"]))
    return points


def read_las_header(path, np):
    """Where the records are and how to read X, Y, Z from them, from the
    header fields of an uncompressed LAS 1.0-1.3 file."""
    with open(path, "rb") as f:
        head = f.read(227)
    if head[:4] != b"LASF":
        raise SystemExit("not a LAS file: %s" % path)
    h = np.frombuffer(head, dtype=np.uint8)
    version_minor = head[25]
    offset_to_points = int(h[96:100].view("<u4")[0])
    point_format = head[104]
    record_length = int(h[105:107].view("<u2")[0])
    count = int(h[107:111].view("<u4")[0])
    numbers = h[131:227].view("<f8")
    if version_minor > 3 or point_format & 0x80:
        raise SystemExit("only uncompressed LAS 1.0 to 1.3 files: %s" % path)
    record = np.dtype({"names": ["X", "Y", "Z"], "formats": ["<i4", "<i4", "<i4"],
                       "offsets": [0, 4, 8], "itemsize": record_length})
    return record, offset_to_points, count, numbers[0:3], numbers[3:6], numbers[7], numbers[9]


def run(las, cp_file, parse="xyz", step=5.0):
    import numpy as np
    from scipy.spatial import Delaunay

    record, start, count, scale, offset, origin_x, origin_y = read_las_header(las, np)
    cps = np.array(read_control_points(cp_file, parse), dtype=np.float64).reshape(-1, 3)
    if len(cps) == 0:
        raise SystemExit("no control points in %s" % cp_file)
    step32 = np.float32(step)
    step64 = float(step32)

    # Marked cells: the 3 by 3 neighbourhoods of the control points' cells,
    # as a bitmap over the box they cover.
    cp_col = np.floor((cps[:, 0] - origin_x) / step64).astype(np.int64)
    cp_row = np.floor((cps[:, 1] - origin_y) / step64).astype(np.int64)
    col0, row0 = cp_col.min() - 1, cp_row.min() - 1
    width, height = int(cp_col.max() + 2 - col0), int(cp_row.max() + 2 - row0)
    marked = np.zeros((width, height), dtype=bool)
    for dc in (-1, 0, 1):
        for dr in (-1, 0, 1):
            marked[cp_col + dc - col0, cp_row + dr - row0] = True

    # Every point's cell, in single precision from coordinates rounded to
    # float; the points in marked cells are kept in file order. Read in
    # blocks of records so that memory stays small.
    kept_x, kept_y, kept_z, kept_col, kept_row = [], [], [], [], []
    with open(las, "rb") as f:
        f.seek(start)
        left = count
        while left > 0:
            records = np.fromfile(f, dtype=record, count=min(left, BLOCK))
            if len(records) == 0:
                break
            left -= len(records)
            x = (records["X"] * scale[0] + offset[0] - origin_x).astype(np.float32)
            y = (records["Y"] * scale[1] + offset[1] - origin_y).astype(np.float32)
            col = np.floor(x / step32).astype(np.int64) - col0
            row = np.floor(y / step32).astype(np.int64) - row0
            inside = np.flatnonzero((col >= 0) & (col < width) & (row >= 0) & (row < height))
            keep = inside[marked[col[inside], row[inside]]]
            kept_x.append(x[keep])
            kept_y.append(y[keep])
            kept_z.append((records["Z"][keep] * scale[2] + offset[2]).astype(np.float32))
            kept_col.append(col[keep])
            kept_row.append(row[keep])
    kx, ky, kz = np.concatenate(kept_x), np.concatenate(kept_y), np.concatenate(kept_z)

    # Coverage: at least 5 of a control point's 9 cells hold kept points.
    occupied = np.zeros_like(marked)
    occupied[np.concatenate(kept_col), np.concatenate(kept_row)] = True
    cells = sum(occupied[cp_col + dc - col0, cp_row + dr - row0].astype(np.int32)
                for dc in (-1, 0, 1) for dr in (-1, 0, 1))
    covered = cells > 4

    # Linear interpolation in the Delaunay triangle under each covered point.
    tin = Delaunay(np.column_stack((kx, ky)).astype(np.float64))
    p = np.column_stack(((cps[covered, 0] - origin_x).astype(np.float32),
                         (cps[covered, 1] - origin_y).astype(np.float32))).astype(np.float64)
    simplex = tin.find_simplex(p)
    if (simplex < 0).any():
        raise SystemExit("%d covered control points outside the triangulation" % int((simplex < 0).sum()))
    transform = tin.transform[simplex]
    b = np.einsum("ijk,ik->ij", transform[:, :2, :], p - transform[:, 2, :])
    weights = np.column_stack((b, 1.0 - b.sum(axis=1)))
    corner_z = kz[tin.simplices[simplex]].astype(np.float64)
    lidar_z = (weights * corner_z).sum(axis=1).astype(np.float32)
    diff = (lidar_z.astype(np.float64) - cps[covered, 2]).astype(np.float32).astype(np.float64)

    n = len(diff)
    print("collected %d relevant LIDAR points." % len(kx), file=sys.stderr)
    print("%d of %d control points sampled." % (n, len(cps)), file=sys.stderr)
    if n > 1:
        avg = diff.mean()
        stddev = diff.std(ddof=1)
        avgabs = np.abs(diff).mean()
        rms = np.sqrt((diff * diff).mean())
        print("avgabs/rms/stddev/avg of elevation errors are %g/%g/%g/%g meter. " % (avgabs, rms, stddev, avg),
              file=sys.stderr)


def seconds(command):
    """Wall and processor seconds (user + system) of one run of command."""
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    start = time.perf_counter()
    done = subprocess.run(command, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
    wall = time.perf_counter() - start
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    if done.returncode != 0:
        raise SystemExit("%s failed:\n%s" % (" ".join(command), done.stderr))
    cpu = after.ru_utime - before.ru_utime + after.ru_stime - before.ru_stime
    return wall, cpu, done.stderr


def statistics(stderr, who):
    m = STATISTICS.search(stderr)
    if m is None:
        raise SystemExit("no statistics line from %s:\n%s" % (who, stderr))
    return [float(v) for v in m.groups()]


def compare(tiecheck, las, cp_file, parse, rounds):
    python = sys.executable
    ours = [python, os.path.abspath(__file__), "run", las, cp_file, parse]
    theirs = [tiecheck, "-i", las, "-cp", cp_file, "-parse", parse, "-cp_out", os.devnull]
    best = {"run": [float("inf")] * 2, "numpy": [float("inf")] * 2}
    for _ in range(rounds):
        for name, command in (("run", theirs), ("numpy", ours)):
            wall, cpu, err = seconds(command)
            best[name] = [min(best[name][0], wall), min(best[name][1], cpu)]
            if name == "run":
                run_err = err
            else:
                numpy_err = err
    a, b = statistics(run_err, "tiecheck"), statistics(numpy_err, "the numpy pipeline")
    for name, u, v in zip(("avgabs", "rms", "stddev", "avg"), a, b):
        # Both print 6 significant digits; the interpolation rounds
        # differently in the last bits of a float.
        if abs(u - v) > 1e-4 + 1e-3 * abs(u):
            raise SystemExit("%s differs: tiecheck %g, numpy pipeline %g" % (name, u, v))
    print("best of %d interleaved rounds, the whole process (interpreter start and imports included)" % rounds)
    print("                 wall       processor (user + system)")
    print("tiecheck:        %.3f s    %.3f s" % tuple(best["run"]))
    print("numpy + scipy:   %.3f s    %.3f s" % tuple(best["numpy"]))
    print("tiecheck is %.1fx faster by wall time, %.1fx by processor time; avgabs/rms/stddev/avg agree (%g/%g/%g/%g)" %
          (best["numpy"][0] / best["run"][0], best["numpy"][1] / best["run"][1], a[0], a[1], a[2], a[3]))


def main(argv):
    if len(argv) >= 4 and argv[1] == "run":
        run(argv[2], argv[3], argv[4] if len(argv) > 4 else "xyz", float(argv[5]) if len(argv) > 5 else 5.0)
    elif len(argv) >= 5 and argv[1] == "compare":
        compare(argv[2], argv[3], argv[4], argv[5] if len(argv) > 5 else "xyz", int(argv[6]) if len(argv) > 6 else 5)
    else:
        print(__doc__, file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
