#!/bin/bash
# Fills seed corpora for the fuzz targets from a generated media folder.
#   make_corpus.sh MEDIA_DIR OUT_DIR         the few small seeds kept in the repository
#   make_corpus.sh MEDIA_DIR OUT_DIR full    every media file, for long fuzzing runs
set -euo pipefail
media=${1:?media folder}
out=${2:?output folder}
full=${3:-}
mkdir -p "$out"/{image,sound,data_line,stage_map,enemy_patterns}

if [ "$full" = full ]; then
    cp "$media"/*.bmp "$media"/*.jpg "$out/image/"
    cp "$media"/*.wav "$out/sound/"
else
    cp "$media"/{tama.bmp,tekitama.bmp,jiki.bmp,bakuen.bmp,back02.jpg} "$out/image/"
    cp "$media"/{shoot22.wav,hit_p07.wav} "$out/sound/"
fi
# Tiny pictures in the other layouts the decoders know (palettes, run lengths, 16 and 32 bits,
# the OS/2 header; progressive, grey and subsampled JPEG), when ImageMagick is at hand.
if command -v convert > /dev/null; then
    small="$media/tama.bmp" photo="$media/back02.jpg" to="$out/image"
    convert "$small" -resize 13x5\! -type palette -compress None bmp3:"$to/palette8.bmp"
    convert "$small" -resize 13x5\! -type palette -compress RLE bmp3:"$to/runlength8.bmp"
    convert "$small" -resize 11x3\! -type bilevel bmp3:"$to/mono.bmp"
    convert "$small" -resize 9x4\! -define bmp:subtype=RGB565 bmp:"$to/rgb565.bmp"
    convert "$small" -resize 9x4\! -alpha on bmp:"$to/argb32.bmp"
    convert "$small" -resize 9x4\! bmp2:"$to/os2.bmp"
    convert "$photo" -resize 24x16\! -interlace Plane "$to/progressive.jpg"
    convert "$photo" -resize 17x9\! -colorspace Gray "$to/grey.jpg"
    convert "$photo" -resize 16x16\! -sampling-factor 2x2 "$to/subsampled.jpg"
fi
cp "$media"/map0?.dat "$out/stage_map/"
cp "$media"/zako01.pat "$out/enemy_patterns/"
# A data_line input starts with its buffer sizes: 0x02 asks for three, here 10, 100 and 4 bytes
# (the width line's buffer, the pattern lines' buffer, and one that splits lines).
for file in map01.dat map06.dat zako01.pat; do
    { printf '\x02\x0a\x00\x64\x00\x04\x00'; cat "$media/$file"; } > "$out/data_line/$file"
done
