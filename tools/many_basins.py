"""Shared parts of tools/split-basins, tools/merge-basins: GDAL's Python bindings, the suite's
raster files (.flt/.int with an ESRI-style .hdr), drive letters and the basins folder's records.

Errors are raised as Failure(message); each tool prints the message with its own name and exits 1.
Coordinates are map units of the DEM; columns and rows are 0-based offsets into the source grid.
"""
import json
import os
import re
import sys

_DEBIAN_PYTHON = "/usr/bin/python3"


def import_gdal(tool):
    """GDAL's bindings (Debian's python3-gdal) and numpy. They are installed for Debian's own
    interpreter: a python3 of another installation (pyenv, a virtualenv) that lacks them re-runs
    the tool under /usr/bin/python3."""
    try:
        from osgeo import gdal, ogr, osr  # noqa: F401
        import numpy  # noqa: F401
    except ImportError:
        if os.path.realpath(sys.executable) != os.path.realpath(_DEBIAN_PYTHON) and os.path.exists(_DEBIAN_PYTHON) \
                and not os.environ.get("KESTRAND_MANY_BASINS_REEXEC"):
            os.environ["KESTRAND_MANY_BASINS_REEXEC"] = "1"
            os.execv(_DEBIAN_PYTHON, [_DEBIAN_PYTHON] + sys.argv)
        sys.stderr.write(tool + ": needs GDAL's Python bindings and numpy (Debian packages python3-gdal, "
                         "python3-numpy: tools/install-deps installs them)\n")
        sys.exit(1)
    # The mark guards one re-run only; the tools this one starts look for themselves.
    os.environ.pop("KESTRAND_MANY_BASINS_REEXEC", None)
    from osgeo import gdal, ogr, osr
    gdal.UseExceptions()
    # The tools read and write whole windows at once: GDAL's block cache would only hold a second
    # copy of them.
    gdal.SetCacheMax(16 << 20)
    ogr.UseExceptions()
    osr.UseExceptions()
    return gdal, ogr, osr


class Failure(Exception):
    """A refusal or failure: its text is the one line the tool prints before exit status 1."""


# File names of the basins folder.
BASINS_LIST = "basins.txt"  # one basin ID a line: the order of parallel's and Slurm's tasks
BASINS_TABLE = "basins.csv"  # per basin: folder, window on the source grid, cell counts
LEFT_OUT = "left-out.txt"  # basins named and left out, with the reason
SPLIT_RECORD = "split.json"  # the source's frame, IDs, steps, programs folder
STEPS = "steps.txt"  # the chain each job runs: "<program> <keyword file>" a line
BASIN_RECORD = "split_basin.json"  # in each basin folder: its window, DEM, ID
BASIN_ENV = "split_basin.env"  # the same for tools/run-basin: KEY=value lines
CORE = "split_core.tif"  # 1 on the basin's own cells, 2 on its margin, 0 beyond the cut
STATUS = "run-basin.status"  # "ok", or "failed ..." (tools/run-basin)
LOG = "run-basin.log"


def drive_path(text):
    """A path as the programs open it: a drive prefix "X:" stands for $KESTRAND_DRIVE_X or "/",
    and "\\" separates folders as "/" does."""
    t = text.replace("\\", "/")
    m = re.match(r"^([A-Za-z]):(.*)$", t)
    if m:
        base = os.environ.get("KESTRAND_DRIVE_" + m.group(1).upper(), "/")
        rest = m.group(2)
        t = base.rstrip("/") + "/" + rest.lstrip("/")
    return t


def absolute(path):
    p = drive_path(path)
    return os.path.normpath(os.path.abspath(p))


def raster_base(name):
    """A raster named with or without its .flt (or .hdr): its base name."""
    for ext in (".flt", ".hdr", ".FLT", ".HDR", ".int", ".INT"):
        if name.endswith(ext):
            return name[:-len(ext)]
    return name


def format_number(value):
    """A corner or cell size as the shortest text that reads back as the same double."""
    text = repr(float(value))
    return text[:-2] if text.endswith(".0") else text


def write_flt(base, array, xll, yll, cellsize, nodata, prj_text=None):
    """A real32 raster: <base>.flt (little-endian, northern row first) and its ESRI-style .hdr,
    written under temporary names and renamed, the header last."""
    import numpy
    rows, cols = array.shape
    folder = os.path.dirname(base) or "."
    os.makedirs(folder, exist_ok=True)
    data = numpy.ascontiguousarray(array, dtype="<f4")
    tmp = base + ".flt.part%d" % os.getpid()
    data.tofile(tmp)
    os.replace(tmp, base + ".flt")
    header = ("NCOLS %d\nNROWS %d\nXLLCORNER %s\nYLLCORNER %s\nCELLSIZE %s\nNODATA_VALUE %s\nBYTEORDER LSBFIRST\n" %
              (cols, rows, format_number(xll), format_number(yll), format_number(cellsize), format_number(nodata)))
    if prj_text:
        write_text(base + ".prj", prj_text)
    write_text(base + ".hdr", header)


def write_text(path, text):
    tmp = path + ".part%d" % os.getpid()
    with open(tmp, "w", newline="\n") as f:
        f.write(text)
    os.replace(tmp, path)


def write_json(path, value):
    write_text(path, json.dumps(value, indent=1, sort_keys=True) + "\n")


def read_json(path):
    try:
        with open(path) as f:
            return json.load(f)
    except OSError as e:
        raise Failure("cannot read %s: %s" % (path, e.strerror))
    except ValueError:
        raise Failure("%s is damaged (not the JSON the split wrote)" % path)


def basin_ids(folder):
    path = os.path.join(folder, BASINS_LIST)
    if not os.path.isfile(path):
        raise Failure("%s is not a basins folder of tools/split-basins: it holds no %s" % (folder, BASINS_LIST))
    with open(path) as f:
        return [line.strip() for line in f if line.strip()]


def id_token_pattern(dem_id):
    """The DEM ID as it stands in the suite's file names: after a "_" and before a ".", a "_" or
    the end of the name (slope_jb, grad_180_jb.flt, NodeNet_jb.dat)."""
    return re.compile(r"(?<=_)" + re.escape(dem_id) + r"(?=$|[._])")
