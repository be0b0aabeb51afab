#!/usr/bin/env python3
"""Checks what puts the Standalone on a Linux desktop, in an installed tree.

usage: check_desktop_files.py BUILD_DIR VERSION_FILE WORK_DIR
       installs the build with `cmake --install` into WORK_DIR/usr and checks it there;
       check_package.py runs the same checks (check_tree) on the tarball and the .deb.

- share/applications/vellomire.desktop passes desktop-file-validate, starts the VELLOMIRE the
  tree installs, is in the AudioVideo and Audio menus and names the icon;
- that icon is in the hicolor theme: the SVG, and a PNG of each size whose picture is that
  size and shows the editor's look (the teal header over the dark window, round corners);
- share/metainfo/audio.kubro.vellomire.metainfo.xml passes `appstreamcli validate-tree
  --pedantic` with nothing but the two notes this AppStream (0.16, Debian 12's) always makes of
  it, launches that desktop entry, and its newest release is VERSION;
- `appstreamcli compose`, what a distribution runs to make the catalogue software centres read,
  takes the component in with its icon at the sizes they show.
"""
import configparser
import gzip
import os
import re
import shutil
import struct
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ElementTree
import zlib

ICON_SIZES = [16, 32, 48, 64, 128, 256]
METAINFO = "share/metainfo/audio.kubro.vellomire.metainfo.xml"
DESKTOP_ENTRY = "share/applications/vellomire.desktop"
# What AppStream 0.16 notes however the file is written: it does not know the .audio top-level
# domain, nor AppStream 1.0's <developer> (the file also has 0.16's <developer_name>).
EXPECTED_APPSTREAM_NOTES = {
    "I: audio.kubro.vellomire:cid-maybe-not-rdns audio.kubro.vellomire",
    "I: audio.kubro.vellomire:unknown-tag developer",
}
# The editor's colours, as the icon draws them.
HEADER_TEAL = (0x5F, 0x8B, 0x86)
WINDOW_BACKGROUND = (0x1A, 0x22, 0x2E)


def read_png(path):
    """Width, height and rows of RGBA pixels of an 8-bit RGBA, non-interlaced PNG."""
    data = open(path, "rb").read()
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        raise ValueError("not a PNG file")
    position, header, compressed = 8, None, b""
    while position < len(data):
        length, kind = struct.unpack(">I4s", data[position:position + 8])
        body = data[position + 8:position + 8 + length]
        if kind == b"IHDR":
            header = struct.unpack(">IIBBBBB", body)
        elif kind == b"IDAT":
            compressed += body
        position += 12 + length
    width, height, depth, colour_type, _, _, interlace = header
    if (depth, colour_type, interlace) != (8, 6, 0):
        raise ValueError("not 8-bit RGBA without interlacing (depth %d, colour type %d)" % (depth, colour_type))
    raw, stride, rows, previous = zlib.decompress(compressed), width * 4, [], bytearray(width * 4)
    for y in range(height):
        kind, line = raw[y * (stride + 1)], bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for x in range(stride):
            left = line[x - 4] if x >= 4 else 0
            up, up_left = previous[x], previous[x - 4] if x >= 4 else 0
            if kind == 1:
                line[x] = (line[x] + left) & 255
            elif kind == 2:
                line[x] = (line[x] + up) & 255
            elif kind == 3:
                line[x] = (line[x] + (left + up) // 2) & 255
            elif kind == 4:
                estimate = left + up - up_left
                nearest = min((abs(estimate - left), 0, left), (abs(estimate - up), 1, up),
                              (abs(estimate - up_left), 2, up_left))[2]
                line[x] = (line[x] + nearest) & 255
        rows.append([tuple(line[x:x + 4]) for x in range(0, stride, 4)])
        previous = line
    return width, height, rows


def close_to(pixel, colour):
    return pixel[3] == 255 and all(abs(a - b) <= 2 for a, b in zip(pixel, colour))


def check_icon(path, size):
    """Failures of one PNG size of the icon: its size and where the editor's colours must be."""
    try:
        width, height, rows = read_png(path)
    except (OSError, ValueError, zlib.error) as error:
        return ["%s: %s" % (path, error)]
    if (width, height) != (size, size):
        return ["%s is %d x %d, not %d x %d" % (path, width, height, size, size)]
    failures = []

    def at(x, y):  # in the SVG's 256-unit square
        return rows[int(y * size / 256)][int(x * size / 256)]

    if at(1, 1)[3] != 0:
        failures.append("%s: the corner outside the rounded window is not transparent" % path)
    if not close_to(at(128, 32), HEADER_TEAL):
        failures.append("%s: %s where the teal header band should be" % (path, at(128, 32)))
    if not close_to(at(128, 232), WINDOW_BACKGROUND):
        failures.append("%s: %s where the window's background should be" % (path, at(128, 232)))
    return failures


def check_tree(root, version):
    """Failures of the desktop entry, icons and metainfo in an installed tree (a prefix)."""
    failures = []
    desktop = os.path.join(root, DESKTOP_ENTRY)
    metainfo = os.path.join(root, METAINFO)
    for path in [desktop, metainfo, os.path.join(root, "share/icons/hicolor/scalable/apps/vellomire.svg")]:
        if not os.path.isfile(path):
            failures.append("%s: no %s" % (root, os.path.relpath(path, root)))
    for size in ICON_SIZES:
        png = os.path.join(root, "share/icons/hicolor/%dx%d/apps/vellomire.png" % (size, size))
        failures += check_icon(png, size) if os.path.isfile(png) else ["%s: no %s x %s icon" % (root, size, size)]
    if failures:
        return failures

    checked = subprocess.run(["desktop-file-validate", desktop], capture_output=True, text=True)
    if checked.returncode != 0 or checked.stdout.strip():
        failures.append("desktop-file-validate %s:\n%s%s" % (desktop, checked.stdout, checked.stderr))
    entry = configparser.ConfigParser(interpolation=None)
    entry.optionxform = str
    entry.read(desktop)
    fields = entry["Desktop Entry"] if entry.has_section("Desktop Entry") else {}
    if fields.get("Exec") != "VELLOMIRE" or not os.path.isfile(os.path.join(root, "bin/VELLOMIRE")):
        failures.append("%s starts %r, not the VELLOMIRE in %s/bin" % (desktop, fields.get("Exec"), root))
    if fields.get("Categories") != "AudioVideo;Audio;" or fields.get("Icon") != "vellomire":
        failures.append("%s: Categories %r, Icon %r" % (desktop, fields.get("Categories"), fields.get("Icon")))

    # validate-tree takes the folder holding usr/ and also checks that the desktop entry the
    # metainfo launches is there.
    tree = os.path.dirname(os.path.abspath(root)) if os.path.basename(root.rstrip("/")) == "usr" else None
    if tree is None:
        command = ["appstreamcli", "validate", "--no-net", "--pedantic", metainfo]
    else:
        command = ["appstreamcli", "validate-tree", "--no-net", "--pedantic", tree]
    checked = subprocess.run(command, capture_output=True, text=True)
    notes = set(re.sub(r":[0-9~]+: ", ":", line.strip()) for line in checked.stdout.splitlines()
                if re.match(r"\s*[EWIP]: ", line))
    if checked.returncode != 0 or notes != EXPECTED_APPSTREAM_NOTES:
        failures.append("%s (exit %d) notes %s, expected only %s:\n%s" % (
            " ".join(command), checked.returncode, sorted(notes), sorted(EXPECTED_APPSTREAM_NOTES), checked.stdout))
    component = ElementTree.parse(metainfo).getroot()
    releases = [release.get("version") for release in component.iter("release")]
    launchable = component.findtext("launchable")
    if not releases or releases[0] != version:
        failures.append("%s: the newest release is %s, not %s" % (metainfo, releases[:1], version))
    if launchable != os.path.basename(desktop):
        failures.append("%s launches %r" % (metainfo, launchable))
    return failures + check_catalogue(root)


def check_catalogue(root):
    """Failures of the software-centre catalogue composed from the tree (root is its prefix)."""
    with tempfile.TemporaryDirectory() as output:
        composed = subprocess.run(["appstreamcli", "compose", "--no-net", "--no-color", "--origin=vellomire", "--prefix=/",
                                   "--result-root=" + output, root], capture_output=True, text=True)
        catalogue = os.path.join(output, "share/swcatalog/xml/vellomire.xml.gz")
        if composed.returncode != 0 or not os.path.isfile(catalogue):
            return ["appstreamcli compose %s (exit %d):\n%s%s" % (root, composed.returncode, composed.stdout,
                                                                 composed.stderr)]
        components = ElementTree.fromstring(gzip.open(catalogue).read()).findall("component")
        icons = sorted(int(icon.get("width")) for component in components for icon in component.findall("icon")
                       if icon.get("type") == "cached")
        if [component.findtext("id") for component in components] != ["audio.kubro.vellomire"] or \
                not {64, 128} <= set(icons):
            return ["appstreamcli compose %s: components %s with cached icons %s, not audio.kubro.vellomire with "
                    "64 and 128:\n%s" % (root, [component.findtext("id") for component in components], icons,
                                         composed.stdout)]
    return []


if __name__ == "__main__":
    build_dir, version_file, work = sys.argv[1:4]
    version = open(version_file).read().split()[0]
    shutil.rmtree(work, ignore_errors=True)
    prefix = os.path.join(work, "usr")
    subprocess.run(["cmake", "--install", build_dir, "--prefix", prefix], check=True, stdout=subprocess.DEVNULL)
    problems = check_tree(prefix, version)
    for problem in problems:
        print("FAILED:", problem)
    if problems:
        sys.exit(1)
    print("OK: cmake --install puts a valid desktop entry, %d icon sizes and valid AppStream metainfo "
          "for version %s" % (len(ICON_SIZES) + 1, version))
