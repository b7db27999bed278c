#!/bin/sh
# Makes the pictures in fixtures/ with ImageMagick and netpbm, each with
# ImageMagick's own decoding of it at 16 bits per component (x.pict.ppm),
# against which the filter's pixels are compared on every build.
#
#   tests/bitmap/make_fixtures.sh        (needs convert and ppmtopict)
set -eu
cd "$(dirname "$0")/fixtures"

# A P6 image of width x height from an awk expression for r, g and b in x, y.
ppm() {
    awk -v w="$1" -v h="$2" "BEGIN {
        printf \"P6\\n%d %d\\n255\\n\", w, h
        for (y = 0; y < h; y++) for (x = 0; x < w; x++) { $3; printf \"%c%c%c\", r, g, b }
    }"
}
many='r = (x * 7 + y * 3) % 256; g = (x * y * 5 + 11) % 256; b = (255 - x * 4 - y + 512) % 256'
few='i = (x * 3 + y * 5 + x * y) % 40
     r = (i * 53 + 17) % 256; g = (i * 101 + 5) % 256; b = (i * 29 + 200) % 256'
two='r = (x * y + x) % 3 == 0 ? 0 : 255; g = r; b = r'
smooth='r = int(x / 8) * 32; g = int(y / 2) * 40; b = 200'

export LC_ALL=C  # awk's %c writes bytes, not characters
ppm 37 23 "$many" > many.ppm
ppm 37 23 "$few" > few.ppm
ppm 41 17 "$two" > two.ppm
ppm 23 29 "$few" > few_23x29.ppm
# Rows of 201 to 250 bytes, whose counts both tools write as words.
ppm 227 9 "$few" > few_227x9.ppm
ppm 57 7 "$many" > many_57x7.ppm
# Direct pixels at widths 63 to 66: rowBytes (four bytes a pixel) over 250,
# whose counts are words, but packed planes of at most 200 bytes, whose
# counts ImageMagick writes as one byte. Rows of many colours give counts
# from 128 on, smooth ones below.
ppm 63 7 "$many" > many_63x7.ppm
ppm 64 5 "$smooth" > smooth_64x5.ppm
ppm 66 9 "$many" > many_66x9.ppm

convert many.ppm -type TrueColor PICT:im_direct32_37x23.pict
convert many.ppm -alpha set -channel A -evaluate set 100% +channel -type TrueColorAlpha \
    PICT:im_direct32_alpha_37x23.pict
convert few.ppm -type Palette PICT:im_indexed8_37x23.pict
convert two.ppm -type Palette PICT:im_two_colours_41x17.pict
ppmtopict few_23x29.ppm > ppmtopict_indexed8_23x29.pict 2>/dev/null
convert few_227x9.ppm -type Palette PICT:im_indexed8_227x9.pict
convert many_57x7.ppm -type TrueColor PICT:im_direct32_57x7.pict
ppmtopict few_227x9.ppm > ppmtopict_indexed8_227x9.pict 2>/dev/null
convert many_63x7.ppm -type TrueColor PICT:im_direct32_63x7.pict
convert smooth_64x5.ppm -type TrueColor PICT:im_direct32_64x5.pict
convert many_66x9.ppm -type TrueColor PICT:im_direct32_66x9.pict
convert many_66x9.ppm -colorspace Gray -type Grayscale PICT:im_gray_66x9.pict
rm -f many_63x7.ppm smooth_64x5.ppm many_66x9.ppm
rm -f many.ppm few.ppm two.ppm few_23x29.ppm few_227x9.ppm many_57x7.ppm

for pict in *.pict; do
    convert "PICT:$pict" -depth 16 "ppm:$pict.ppm"
done
