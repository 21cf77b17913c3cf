#!/usr/bin/env bash
# Makes two folders of N JPEG photos for timing colour management: OUT/plain holds the photos of
# SRC (sorted, cycled until N are listed) as they are, OUT/p3 the same files with a Display P3
# ICC profile (D65 white, DCI-P3 primaries, the sRGB curve, built with Little CMS) put in an APP2
# segment after the leading APP segments, their pixel data unchanged. Any ICC profile a photo
# carries already is taken out of both.
#
#   bench/make_display_p3_photos.sh SRC OUT [N]    (N defaults to 100)
#
# Then time one against the other, e.g. tilora-cli --source OUT/p3 --size 1920x1080 --shrink 0.5
# against the same with --source OUT/plain (paired runs).
set -euo pipefail
src=$1 out=$2 n=${3:-100}
mkdir -p "$out/plain" "$out/p3"
python3 - "$src" "$out" "$n" <<'PYTHON'
import ctypes, ctypes.util, os, sys

src, out, n = sys.argv[1], sys.argv[2], int(sys.argv[3])
lcms = ctypes.CDLL(ctypes.util.find_library('lcms2') or 'liblcms2.so.2')
lcms.cmsBuildParametricToneCurve.restype = ctypes.c_void_p
lcms.cmsBuildParametricToneCurve.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.POINTER(ctypes.c_double)]
lcms.cmsCreateRGBProfile.restype = ctypes.c_void_p
lcms.cmsCreateRGBProfile.argtypes = [ctypes.c_void_p, ctypes.c_void_p, ctypes.c_void_p]
lcms.cmsSaveProfileToMem.argtypes = [ctypes.c_void_p, ctypes.c_void_p, ctypes.POINTER(ctypes.c_uint32)]
lcms.cmsCloseProfile.argtypes = [ctypes.c_void_p]
lcms.cmsFreeToneCurve.argtypes = [ctypes.c_void_p]

# The sRGB curve as Little CMS's parametric curve of type 4.
curve = lcms.cmsBuildParametricToneCurve(
    None, 4, (ctypes.c_double * 5)(2.4, 1 / 1.055, 0.055 / 1.055, 1 / 12.92, 0.04045))
xyY = lambda x, y: (x, y, 1.0)
white = (ctypes.c_double * 3)(*xyY(0.3127, 0.3290))
primaries = (ctypes.c_double * 9)(*xyY(0.680, 0.320), *xyY(0.265, 0.690), *xyY(0.150, 0.060))
profile = lcms.cmsCreateRGBProfile(white, primaries, (ctypes.c_void_p * 3)(curve, curve, curve))
size = ctypes.c_uint32(0)
lcms.cmsSaveProfileToMem(profile, None, ctypes.byref(size))
icc = ctypes.create_string_buffer(size.value)
lcms.cmsSaveProfileToMem(profile, icc, ctypes.byref(size))
icc = icc.raw[:size.value]
lcms.cmsCloseProfile(profile)
lcms.cmsFreeToneCurve(curve)

def segments(data):
    """The JPEG's marker segments before its scan: (marker, whole segment bytes), and the rest."""
    at, found = 2, []
    while at + 4 <= len(data) and data[at] == 0xFF:
        marker = data[at + 1]
        if marker == 0xDA:
            break
        length = int.from_bytes(data[at + 2:at + 4], 'big')
        found.append((marker, data[at:at + 2 + length]))
        at += 2 + length
    return found, data[at:]

def write(path, data, profile):
    found, rest = segments(data)
    kept = [(m, s) for m, s in found if not (m == 0xE2 and s[4:16] == b'ICC_PROFILE\0')]
    lead = 0
    while lead < len(kept) and 0xE0 <= kept[lead][0] <= 0xEF:
        lead += 1
    inserted = []
    if profile:
        body = b'ICC_PROFILE\0' + bytes([1, 1]) + profile
        inserted = [(0xE2, b'\xff\xe2' + (len(body) + 2).to_bytes(2, 'big') + body)]
    parts = kept[:lead] + inserted + kept[lead:]
    with open(path, 'wb') as f:
        f.write(data[:2] + b''.join(s for _, s in parts) + rest)

files = sorted(f for f in os.listdir(src) if f.lower().endswith(('.jpg', '.jpeg')))
for i in range(n):
    name = files[i % len(files)]
    data = open(os.path.join(src, name), 'rb').read()
    target = f'p{i:03d}-{name}'
    write(os.path.join(out, 'plain', target), data, None)
    write(os.path.join(out, 'p3', target), data, icc)
print(f'{n} photos in {out}/plain and {out}/p3; profile {len(icc)} bytes')
PYTHON
