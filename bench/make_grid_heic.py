#!/usr/bin/env python3
"""Writes a HEIC file laid out as phone cameras write them: the picture cut into a grid of
square HEVC tiles (512 pixels by default), each tile a hidden item, and optionally a small
thumbnail of the whole picture.

    bench/make_grid_heic.py [--tile N] [--quality Q] [--thumb SIDE] [--jobs J] in.png out.heic
    bench/make_grid_heic.py --tiles-in DIR [--thumb-png PNG] [--tile N] ... WIDTHxHEIGHT out.heic

The tiles and the thumbnail are encoded by heif-enc (8-bit input gives 8-bit 4:2:0, as cameras
write); ImageMagick's convert pads the picture to whole tiles and cuts it, unless the tiles are
given already cut (DIR/tile0000.png, ... in rows, each N x N, 8-bit RGB) with the picture's size.
Only the boxes a reader needs are written: ftyp, meta (hdlr, pitm, iinf, iref, iprp, iloc) and
mdat. With --grid-in-idat the grid's descriptor is kept in the meta box's item data box (idat)
and located by an iloc of version 1 or 2, as some phones write it; --iloc-version and
--tiles-first vary how the item location box is written (its version, and whether the grid is
listed before or after its tiles).
"""
import argparse
import concurrent.futures
import os
import shutil
import struct
import subprocess
import tempfile


def box(kind, payload):
    return struct.pack(">I", 8 + len(payload)) + kind + payload


def full_box(kind, version, flags, payload):
    return box(kind, struct.pack(">I", (version << 24) | flags) + payload)


def children(data, start, end):
    """Yields (kind, payload start, payload end) of the boxes in data[start:end]."""
    at = start
    while at + 8 <= end:
        size, kind = struct.unpack(">I4s", data[at:at + 8])
        header = 8
        if size == 1:
            size = struct.unpack(">Q", data[at + 8:at + 16])[0]
            header = 16
        elif size == 0:
            size = end - at
        yield kind, at + header, at + size
        at += size


def find(data, start, end, kind):
    for found, payload, stop in children(data, start, end):
        if found == kind:
            return payload, stop
    raise ValueError("no %s box" % kind.decode())


def primary_picture(path):
    """The hvcC box and the coded data of the HEVC item of a single-picture heif-enc file (which
    may wrap it in a grid of one tile)."""
    data = open(path, "rb").read()
    meta, meta_end = find(data, 0, len(data), b"meta")
    meta += 4  # version and flags
    primary = None
    iprp, iprp_end = find(data, meta, meta_end, b"iprp")
    ipco, ipco_end = find(data, iprp, iprp_end, b"ipco")
    properties = [(kind, data[payload - 8:stop]) for kind, payload, stop in children(data, ipco, ipco_end)]
    ipma, _ = find(data, iprp, iprp_end, b"ipma")
    version_flags = struct.unpack(">I", data[ipma:ipma + 4])[0]
    version, flags = version_flags >> 24, version_flags & 0xFFFFFF
    at = ipma + 4
    count = struct.unpack(">I", data[at:at + 4])[0]
    at += 4
    hvcc = None
    for _ in range(count):
        if version < 1:
            item = struct.unpack(">H", data[at:at + 2])[0]
            at += 2
        else:
            item = struct.unpack(">I", data[at:at + 4])[0]
            at += 4
        associations = data[at]
        at += 1
        for _ in range(associations):
            if flags & 1:
                index = struct.unpack(">H", data[at:at + 2])[0] & 0x7FFF
                at += 2
            else:
                index = data[at] & 0x7F
                at += 1
            if hvcc is None and properties[index - 1][0] == b"hvcC":
                hvcc, primary = properties[index - 1][1], item
    iloc, _ = find(data, meta, meta_end, b"iloc")
    version = data[iloc]
    at = iloc + 4
    sizes = struct.unpack(">H", data[at:at + 2])[0]
    offset_size, length_size, base_size = sizes >> 12, (sizes >> 8) & 15, (sizes >> 4) & 15
    index_size = sizes & 15 if version in (1, 2) else 0
    at += 2
    if version < 2:
        count = struct.unpack(">H", data[at:at + 2])[0]
        at += 2
    else:
        count = struct.unpack(">I", data[at:at + 4])[0]
        at += 4

    def number(size):
        nonlocal at
        value = int.from_bytes(data[at:at + size], "big") if size else 0
        at += size
        return value

    coded = None
    for _ in range(count):
        item = number(2 if version < 2 else 4)
        if version in (1, 2):
            number(2)  # construction method
        number(2)  # data reference index
        base = number(base_size)
        extents = number(2)
        parts = []
        for _ in range(extents):
            number(index_size)
            offset = number(offset_size)
            length = number(length_size)
            parts.append(data[base + offset:base + offset + length])
        if item == primary:
            coded = b"".join(parts)
    if hvcc is None or coded is None:
        raise ValueError("%s: no HEVC primary picture" % path)
    return hvcc, coded


def ispe(width, height):
    return full_box(b"ispe", 0, 0, struct.pack(">II", width, height))


def infe(item, kind, hidden):
    return full_box(b"infe", 2, 1 if hidden else 0, struct.pack(">HH", item, 0) + kind + b"\0")


def write_file(path, width, height, columns, rows, tile, tiles, thumbnail, grid_in_idat=False,
               iloc_version=0, tiles_first=False):
    grid_id = 1
    tile_ids = list(range(2, 2 + len(tiles)))
    thumb_id = tile_ids[-1] + 1 if thumbnail else None
    grid_data = struct.pack(">BBBBHH", 0, 0, rows - 1, columns - 1, width, height)
    # Properties: tiles share one hvcC when theirs are the same, as cameras write.
    pixi = full_box(b"pixi", 0, 0, bytes([3, 8, 8, 8]))
    properties = [ispe(width, height), ispe(tile, tile), pixi]
    tile_hvcc_index = []
    for hvcc, _ in tiles:
        if hvcc not in properties:
            properties.append(hvcc)
        tile_hvcc_index.append(properties.index(hvcc) + 1)
    associations = [(grid_id, [(1, False), (3, False)])]
    associations += [(item, [(index, True), (2, False), (3, False)])
                     for item, index in zip(tile_ids, tile_hvcc_index)]
    if thumbnail:
        (thumb_hvcc, _), thumb_width, thumb_height = thumbnail
        properties += [thumb_hvcc, ispe(thumb_width, thumb_height)]
        associations.append((thumb_id, [(len(properties) - 1, True), (len(properties), False),
                                        (3, False)]))
    wide = len(properties) > 127
    ipma = struct.pack(">I", len(associations))
    for item, props in associations:
        ipma += struct.pack(">HB", item, len(props))
        for index, essential in props:
            if wide:
                ipma += struct.pack(">H", (0x8000 if essential else 0) | index)
            else:
                ipma += struct.pack(">B", (0x80 if essential else 0) | index)
    iprp = box(b"iprp", box(b"ipco", b"".join(properties)) + full_box(b"ipma", 0, 1 if wide else 0, ipma))
    entries = [infe(grid_id, b"grid", False)] + [infe(item, b"hvc1", True) for item in tile_ids]
    if thumbnail:
        entries.append(infe(thumb_id, b"hvc1", False))
    iinf = full_box(b"iinf", 0, 0, struct.pack(">H", len(entries)) + b"".join(entries))
    references = box(b"dimg", struct.pack(">HH", grid_id, len(tile_ids)) +
                     b"".join(struct.pack(">H", item) for item in tile_ids))
    if thumbnail:
        references += box(b"thmb", struct.pack(">HHH", thumb_id, 1, grid_id))
    iref = full_box(b"iref", 0, 0, references)
    payloads = [(grid_id, grid_data)] + [(item, coded) for item, (_, coded) in zip(tile_ids, tiles)]
    if thumbnail:
        payloads.append((thumb_id, thumbnail[0][1]))
    ftyp = box(b"ftyp", b"heic" + struct.pack(">I", 0) + b"mif1heicmiaf")

    in_mdat = payloads[1:] if grid_in_idat else payloads
    # The item location box lists the grid first, or after its tiles.
    order = [item for item, _ in payloads]
    if tiles_first:
        order = order[1:] + order[:1]
    if grid_in_idat:
        iloc_version = max(iloc_version, 1)

    def meta_with(mdat_start):
        id_format = ">I" if iloc_version == 2 else ">H"
        places = {}
        at = mdat_start
        for item, payload in in_mdat:
            places[item] = (0, at, len(payload))
            at += len(payload)
        if grid_in_idat:
            # Construction method 1: the offset counts from idat's payload.
            places[grid_id] = (1, 0, len(grid_data))
        iloc = struct.pack(">H", 0x4400) + struct.pack(id_format, len(order))
        for item in order:
            method, offset, length = places[item]
            iloc += struct.pack(id_format, item)
            if iloc_version >= 1:
                iloc += struct.pack(">H", method)
            iloc += struct.pack(">HHII", 0, 1, offset, length)
        hdlr = full_box(b"hdlr", 0, 0, struct.pack(">I", 0) + b"pict" + b"\0" * 12 + b"\0")
        pitm = full_box(b"pitm", 0, 0, struct.pack(">H", grid_id))
        idat = box(b"idat", grid_data) if grid_in_idat else b""
        return full_box(b"meta", 0, 0, hdlr + pitm + iinf + iref + iprp +
                        full_box(b"iloc", iloc_version, 0, iloc) + idat)

    mdat_start = len(ftyp) + len(meta_with(0)) + 8
    body = b"".join(payload for _, payload in in_mdat)
    with open(path, "wb") as out:
        out.write(ftyp + meta_with(mdat_start) + box(b"mdat", body))


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--tile", type=int, default=512)
    parser.add_argument("--quality", type=int, default=80)
    parser.add_argument("--thumb", type=int, default=0, help="longest side of a thumbnail")
    parser.add_argument("--jobs", type=int, default=os.cpu_count() or 1)
    parser.add_argument("--tiles-in", help="folder of tiles already cut")
    parser.add_argument("--thumb-png", help="the thumbnail, with --tiles-in")
    parser.add_argument("--grid-in-idat", action="store_true",
                        help="keep the grid's descriptor in the meta box's idat")
    parser.add_argument("--iloc-version", type=int, choices=(0, 1, 2), default=0)
    parser.add_argument("--tiles-first", action="store_true",
                        help="locate the tiles before the grid")
    parser.add_argument("source", help="the picture, or its size WIDTHxHEIGHT with --tiles-in")
    parser.add_argument("output")
    arguments = parser.parse_args()
    if arguments.tiles_in:
        width, height = (int(side) for side in arguments.source.split("x"))
    else:
        size = subprocess.run(["identify", "-format", "%w %h", arguments.source], check=True,
                              capture_output=True, text=True).stdout.split()
        width, height = int(size[0]), int(size[1])
    tile = arguments.tile
    columns, rows = -(-width // tile), -(-height // tile)
    with tempfile.TemporaryDirectory() as folder:
        tiles_in = arguments.tiles_in or folder
        if not arguments.tiles_in:
            subprocess.run(["convert", arguments.source, "-depth", "8", "-background", "black",
                            "-extent", "%dx%d" % (columns * tile, rows * tile), "-crop",
                            "%dx%d" % (tile, tile), "+repage",
                            "PNG24:" + os.path.join(folder, "tile%04d.png")], check=True)

        def encode(name, source_folder=tiles_in):
            png = os.path.join(source_folder, name + ".png")
            heic = os.path.join(folder, name + ".heic")
            subprocess.run(["heif-enc", "-q", str(arguments.quality), "-o", heic, png], check=True,
                           stdout=subprocess.DEVNULL)
            return primary_picture(heic)

        names = ["tile%04d" % i for i in range(columns * rows)]
        with concurrent.futures.ThreadPoolExecutor(arguments.jobs) as pool:
            tiles = list(pool.map(encode, names))
        thumbnail = None
        if arguments.thumb_png:
            with open(arguments.thumb_png, "rb") as png:
                thumb_width, thumb_height = struct.unpack(">II", png.read(24)[16:24])
            shutil.copy(arguments.thumb_png, os.path.join(folder, "thumb.png"))
            thumbnail = (encode("thumb", folder), thumb_width, thumb_height)
        elif arguments.thumb > 0:
            side = arguments.thumb
            subprocess.run(["convert", arguments.source, "-depth", "8", "-resize",
                            "%dx%d" % (side, side), "PNG24:" + os.path.join(folder, "thumb.png")], check=True)
            size = subprocess.run(["identify", "-format", "%w %h", os.path.join(folder, "thumb.png")],
                                  check=True, capture_output=True, text=True).stdout.split()
            thumbnail = (encode("thumb", folder), int(size[0]), int(size[1]))
        write_file(arguments.output, width, height, columns, rows, tile, tiles, thumbnail,
               arguments.grid_in_idat, arguments.iloc_version, arguments.tiles_first)


if __name__ == "__main__":
    main()
