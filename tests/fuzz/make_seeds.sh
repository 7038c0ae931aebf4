#!/usr/bin/env bash
# Makes the seeds of the fuzz targets: the small sample scene's files and a few hand-made ones.
#   make_seeds.sh <quorv_make_scene> <seed folder>
# Writes <seed folder>/<target>/<seed> for every target (the folder is made afresh).
set -euo pipefail
make_scene=$1
out=$2
rm -rf "$out"
mkdir -p "$out"
scene_root=$(mktemp -d)
trap 'rm -rf "$scene_root"' EXIT
"$make_scene" --small --root "$scene_root" >/dev/null
data="$scene_root/c/data"

seed() {  # seed <target> <name> <printf format> [args...]: a hand-made seed
  local target=$1 name=$2
  shift 2
  mkdir -p "$out/$target"
  # shellcheck disable=SC2059 # the format is the seed
  printf "$@" >"$out/$target/$name"
}
copy() {  # copy <target> <files...>
  local target=$1
  shift
  mkdir -p "$out/$target"
  cp "$@" "$out/$target/"
}

# Numbers: "<pattern>\ <text>" (a backslash and a blank end the pattern).
n=0
for s in '#.00\\ 12.345' '0.000\\ -0.0005' '00000\\ 1.79769313486232E+308' '#\\ 0' '0.##%%\\ 2.5' \
         '\\ 1E-05' '\\ -2.25E-07' '\\ 3.402824E+38' '\\ .5' '\\  +7e2 ' '\\ 4.94065645841247E-324' \
         '#.0\\ 1e309' '\\ 32767.5' '\\ 255.5'; do
  seed numbers "n$((n++))" "$s"
done

# Texts the item reader and the line splitter see.
copy text_items "$data"/scene/*.hdr "$data"/scene/solution.txt "$data"/scene/plot.txt "$data"/scene/markers/*.txt \
  "$data"/JetColorMAP.csv
head -c 2000 "$data/scene/truth.txt" >"$out/text_items/truth_head.txt"
seed text_items lone_cr '1,2,3\r4,5,6\r7,8,9\r'
seed text_items mixed '"quoted, text" , bare text ,12\r\n\n 3.5e2\t,,\r-0\n"open quote\r\n'

# Paths.
n=0
for s in 'c:\\data\\scene\\img1101.hdr' 'C:\\DATA\\SCENE\\IMG1101.HDR' 'e:\\' '\\apu\\rinvo.txt' 'r.raw' \
         'data/Scene/../Imafiles/x.txt' 'c:\\data\\..\\..\\x' 'c:\\data\\.\\r.raw   ' 'x:' 'c:\\data\\Sub\\New\\f.txt'; do
  seed paths "p$((n++))" "$s"
done

# Image headers: the scene's, and the same showing the test raster of the fuzz root.
copy image_header "$data"/scene/img*.hdr
for f in "$data"/scene/img*.hdr; do
  sed 's/c:\\data\\scene\\img[0-9]*\.raw/c:\\data\\r.raw/' "$f" >"$out/image_header/r_$(basename "$f")"
done
seed image_header sub_image '1101,64,48,"c:\\data\\r.raw",0,32,24,0,0,64,48\r\n0.15,0,0\r\n0,0,0\r\n0,0,0\r\n10000,0,31.5\r\n0,10000,23.5\r\n0,0,0\r\n0,0,450\r\n2.79,0.75\r\n'

copy point_header "$data"/scene/markers/marker*.txt
seed point_header own 'n1,"c:\\data\\Imafiles\\point.txt",1,2,3\r\n'

# Raster model: a 2-byte header length, the header, then the grid bytes.
raster_seed() {  # raster_seed <name> <header text> <grid bytes>
  local header=$2 size
  size=$(printf '%s' "$header" | wc -c)
  mkdir -p "$out/raster_model"
  {
    printf "\\x$(printf %02x $((size & 255)))\\x$(printf %02x $((size >> 8)))"
    printf '%s' "$header"
    head -c "$3" "$data/scene/dem.raw"
  } >"$out/raster_model/$1"
}
raster_seed small $'4\r\n3\r\n2531678.5\r\n6861352.5\r\n0.5\r\n-9999\r\n"c:\\data\\Scene\\grid.raw"\r\n' 48
raster_seed commas '16,2,0,0,1,-9999,c:\data\scene\GRID.RAW' 128
raster_seed short_grid $'5\r\n5\r\n0\r\n0\r\n1\r\n0\r\n"c:\\data\\scene\\grid.raw"\r\n' 60
raster_seed scene "$(cat "$data/scene/dem.hdr")" 64

copy colour_ramp "$data/JetColorMAP.csv"
seed colour_ramp short '255 0 0\n0,255\n'

# Raw rasters: image rows with the target's parameters at the end.
# The image store's cuts take the same rows.
for f in img1101 img1102; do
  mkdir -p "$out/raw_raster" "$out/image_store"
  head -c 3000 "$data/scene/$f.raw" >"$out/raw_raster/$f"
  head -c 3000 "$data/scene/$f.raw" >"$out/image_store/$f"
done

# Record files.
seed point_set lines '    7,2531737.78,6861410.37,152.77,150.12,.00,1,0,0,tree by the road               ,\r\n   12,2531753.11,6861422.35,169.43,151.20,3.20,2,0,2,                              ,1101,1102,160.000,150.000,170.500,149.250,\r\n'
seed point_set no_line_end '    7,2531737.78,6861410.37,152.77,150.12,.00,1,0,0,a                             ,'
seed point_set lone_cr '1,2531737.78,6861410.37,152.77,\r2,2531738.78,6861411.37,152.77,\r3,2531739.78,6861412.37,152.77,\r'
seed tree_list lines '0,7,1,2531737.78,6861410.37,152.77,150.12,17.20,0.00,3.10,0.00,0.00,0.1000,0.2000,0.3000\r\n0,8,2,1.00,2.00,3.00,4.00,5.00,6.00,7.00,8.00,9.00,1.0000,2.0000,3.0000'
seed tie_points lines ' 1101          1             160           150 \r\n 1102          1             170.5         149.25 \r\n'
seed tie_points commas '1101,2,3.5,4.5\n1102 , 2 , 7 , 8'
seed polygon lines '160.00,150.00\r\n161.500,152.250\r\n1,2'
seed polygon lone_cr '1.00,2.00\r3.000,4.000\r'
seed image_polygon square '0.000000,0.000000\r\n1.000000,0.000000\r\n1.000000,1.000000\r\n0.000000,1.000000\r\n'
seed image_polygon odd '0.1,0.2 0.3\n'

copy solution_files "$data/scene/solution.txt" "$data/scene/plot.txt"
seed solution_files quoted '"12",2531737.78\r\n6861410.37\r\n"x",1,2,3,4,5\r\n'

seed typed_answers boxes '0.5\0001\0002\0003\0001000\000800\000100\000200\0000.1\0000.1\0000.1\000c:\\data\\Pistedata\\PointData.txt\0001.3\0002515000\0006860000\000180'
seed typed_answers answers ' 2.5\000  1.79769313486232E+308\000-1e3\000 12\000300\000-4.5\000comment, "x"\000 42 '

# A cursor of 1 x 1 pixels (32 bits) with its hot spot at (0, 0).
seed cursor_file one_pixel '\0\0\2\0\1\0\1\1\0\0\0\0\0\0\60\0\0\0\26\0\0\0\50\0\0\0\1\0\0\0\2\0\0\0\1\0\40\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\377\0\0\377\0\0\0\0'

copy field_plot "$data/scene/fieldplot.txt" "$data/scene/fieldplot.bin"
seed field_plot header_only '30,2531750,6861420,150,0.5,-0.25,0.1\r\n'
copy camera_table "$data/cam_data_j.csv" "$data/cam_data_G6_j.csv"
seed camera_table quoted '7,"x",0.007,0,0,0,1,2,3,"stem, 1","c:\\data\\a.hdr","G6"\r\n'
seed map_header small '"c:\\data\\r.raw",2531000,6860000,2,2,16,16,0\r\n'
seed map_header lines '"c:\\data\\r.raw"\r\n2531000.5\r\n6860000\r\n0.5\r\n0.5\r\n32\r\n32\r\n255\r\n'
seed product_requests request '2531750,6861420,150,10,5,"box, 1"\r\n'
seed product_requests plots '2531750,6861420,150,7,9.77\r\n2531760,6861430,151.5,255,5\r\n'
seed ortho_tables index '1101,0,0.15,0,0,0,2531630,6861474,450.9,img1101,"c:\\data\\scene\\img1101.hdr",scene\r\n'
seed ortho_tables close_range '601,0,0.007,1.5708,0.3,0,2531750,6861420,151.3,stem1,"c:\\data\\scene\\img1101.hdr",G6\r\n'
copy ortho_tables "$data/cam_data_j.csv" "$data/cam_data_G6_j.csv"
copy batch_files "$scene_root/f/lines.txt" "$scene_root/d/Stereo_parit.csv"
copy overlay_files "$data/scene/plot_border.txt" "$data/scene/measured_trees.txt"
seed overlay_files polygon '1.000,2.000,3.000\r\n4.000,5.000,6.000\r\n'

# Bytes from hex digits (blanks ignored).
hex_seed() {  # hex_seed <target> <name> <hex>
  mkdir -p "$out/$1"
  printf "$(printf '%s' "$3" | tr -d ' \n' | sed 's/../\\x&/g')" >"$out/$1/$2"
}
# TIFF: a 2 x 2 grey strip in front of its directory (little-endian), and 32 x 32 in four
# tiles (big-endian), their offsets and byte counts behind the directory.
hex_seed tiff_header strip_le '49492a00 0c000000 01020304 0900
  00010300 01000000 02000000  01010300 01000000 02000000  02010300 01000000 08000000
  03010300 01000000 01000000  06010300 01000000 01000000  11010400 01000000 08000000
  15010300 01000000 01000000  16010300 01000000 02000000  17010400 01000000 04000000  00000000'
hex_seed tiff_header tiles_be '4d4d002a 00000008 0006
  01000003 00000001 00200000  01010003 00000001 00200000  01420003 00000001 00100000
  01430003 00000001 00100000  01440004 00000004 00000056  01450004 00000004 00000066  00000000
  00000100 00000200 00000300 00000400  00000100 00000100 00000100 00000100'
hex_seed tiff_header one_tile_le '49492a00 08000000 0300
  00010300 01000000 10000000  01010300 01000000 10000000  44010400 01000000 00010000  00000000'

# Least squares: size, design, weight and observation files, then the covariance routine's
# sizes and matrix, separated by NUL bytes.
seed least_squares crown '3 2 6 1\r\n\x001 1 1.0\r\n1 2 0\r\n2 1 0\r\n2 2 1.00\r\n3 1 1\r\n3 2 1\r\n\x001.00\r\n1.00\r\n1.00\r\n\x00 .4137 \r\n1.5E-05\r\n2\r\n\x002 2\r\n\x00AAAAAAAABBBBBBBBCCCCCCCCDDDDDDDD'
seed crown_files corrections '  0.00100000 \r\n -0.50000000 \r\n  2.00000000 \r\n'
seed crown_files short '1.5\n-2\n'
seed crown_files odd ' 1e-5\t+3  .25 nan\r\n'
seed exotics two '2516450.5,6856750.25,121.3,110,7,4.6\r\n2516460,6856760,118,109,255,3\r\n'
seed exotics bad '1,2,3,4,256,5\r\n1,2,x,4,5,6\r\n"q",2,3\r\n'
seed least_squares duplicates '2 1 3\n\x001 1 0.5\n1 1 0.5\n2 1 1\n\x001\n2\n\x003\n4\n'

# Laser strip: the scene's first ten pulses (count patched), and a strip without pulses.
mkdir -p "$out/laser_strip"
head -c $((718 + 216 * 10)) "$data/scene/strip.bin" >"$out/laser_strip/scene_head"
printf '\x0a\x00\x00\x00' | dd of="$out/laser_strip/scene_head" bs=1 seek=4 conv=notrunc status=none
head -c 718 /dev/zero >"$out/laser_strip/empty"

# 2004 laser tiles: three records (second echoes inside the target's grid, one on a cell's
# west and north edges), and one record counted as seven.
hex_seed laser_tiles three '03000000 000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000 000000000000000000000000000000000000000000000000000000c0c9504341000000e09f2c5a410080164300000000 00000000
  000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000 00000000000000000000000000000000000000000000000000000080cb504341000000c09e2c5a4100402b4300000000 00000000
  000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000 000000000000000000000000000000000000000000000000000000c0c9504341000000e09f2c5a410080164300000000 00000000'
hex_seed laser_tiles count_past_end '07000000 000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000 000000000000000000000000000000000000000000000000000000c0c9504341000000e09f2c5a410080164300000000 00000000'
# 2006 and 2007 laser tiles: two single-echo pulses inside the target's elevation model, the
# same counted as five, and a negative count.
hex_seed als_tiles two_pulses '0200000000000000000000000100000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000dd3243410000000004285a410000000000005e4000000000000064000000000000000000000000000000000000000000000000000000000000709740000000000000000000000000000000000000000000000000000000000000000000000000dd3243410000000004285a410000000000409f4000000080000000000000000000000100000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000e23243410000008006285a410000000000c0624000000000000032000000000000000000000000000000000000000000000000000000000000e09540000000000000000000000000000000000000000000000000000000000000000000000000e23243410000008006285a410000000000409f40000000800000'
hex_seed als_tiles count_past_end '0500000000000000000000000100000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000dd3243410000000004285a410000000000005e4000000000000064000000000000000000000000000000000000000000000000000000000000709740000000000000000000000000000000000000000000000000000000000000000000000000dd3243410000000004285a410000000000409f4000000080000000000000000000000100000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000e23243410000008006285a410000000000c0624000000000000032000000000000000000000000000000000000000000000000000000000000e09540000000000000000000000000000000000000000000000000000000000000000000000000e23243410000008006285a410000000000409f40000000800000'
seed als_tiles negative_count '\377\377\377\377'
# Path headers of a laser campaign.
seed als_path_header quoted '"d:\\l2006\\"\r\n'
seed als_path_header bare 'e:\\laser\\2006,second item\r\n'
seed als_path_header no_separator 'D:\\Laser'
seed als_path_header leaves_root '"c:\\data\\..\\..\\..\\x\\"'
# TIN files: a 2-byte length of the node file, the node file, then the triangle file.
tin_seed() {  # tin_seed <name> <node text> <triangle text>
  local size
  size=$(printf '%s' "$2" | wc -c)
  mkdir -p "$out/tin_files"
  {
    printf "\\x$(printf %02x $((size & 255)))\\x$(printf %02x $((size >> 8)))"
    printf '%s' "$2"
    printf '%s' "$3"
  } >"$out/tin_files/$1"
}
tin_seed square $'0,0,5\r\n10,0,5\r\n0,10,15\r\n10,10,0\r\n' $'0,1,2\r\n1,3,2\r\n'
tin_seed split_records $'1000 2000\r\n5 1010,2000,5\r\n1000,\r\n2010,15' $'0 1\r\n2'
tin_seed overlapping $'0,0,1\r\n4,0,2\r\n0,4,3\r\n4,4,4\r\n2,2,0\r\n1,1,1\r\n' $'0,1,2\r\n1,3,2\r\n0,1,3\r\n0,4,3\r\n4,1,2\r\n5,5,5\r\n'
tin_seed missing_node $'0,0,0\r\n1,0,0\r\n' $'0,1,2\r\n'
# A triangle bin: one byte (bit 0: the file name in upper case), then the bin's bytes.
seed triangle_bin three '\0\3\0\0\0\4\0\0\0\0\0\0\0\2\0\0\0'
seed triangle_bin short '\1\6\0\0\0\1\0\0\0\377\377\377\377\3\0'
seed triangle_bin negative_count '\0\377\377\377\377\1\0\0\0'
# Point files run through the ground models.
seed point_files lines '2531737.78,6861410.37,152.77\r\n2531753.11,6861422.35,169.43\r\n'
seed point_files split '1 2\n3,4\r5,6'
copy point_files "$data/scene/ground_points.txt" "$data/vektorit/1926.txt"
# A template header, a backslash ending it, then the raster's bytes.
seed template_files four_lines ' 3 \r\n 2 \r\n 1 \r\n-1 \r\n\\x123456'
seed template_files one_line ' 2             2             1             1 \r\n\\x1234'
# Stereo pair files: the level pair of two cameras over the fuzz root's 64 x 48 test raster.
pair_lines=(
  '"Normalized image pair "' '"c:\\data\\r.raw"' '"c:\\data\\R.RAW"' '"Color Mode "' '0'
  '"Xmin, Ymax, pixelwidth"' '0.0000000,0.005859375,0.0001220703125' '"Width, Height (pixels)"' '64,48'
  '"Projection center, letf image"' '.000,.000,1024.000' '"Normal matrix, left image"'
  '1.000000000000,0.000000000000,0.000000000000' '0.000000000000,1.000000000000,0.000000000000'
  '0.000000000000,0.000000000000,1.000000000000' '1.000000000000,0.000000000000,0.000000000000'
  '0.000000000000,1.000000000000,0.000000000000' '0.000000000000,0.000000000000,1.000000000000'
  '"Interior ori, left image"' '"Focal lenght"' '0.125000' '"Affine coefficients"'
  '8192.00000000' '.00000000' '31.50000000' '.00000000' '8192.00000000' '23.50000000'
  '"Projection center, right image"' '20.000,.000,1024.000' '"Normal matrix, right image"'
  '1.000000000000,0.000000000000,0.000000000000' '0.000000000000,1.000000000000,0.000000000000'
  '0.000000000000,0.000000000000,1.000000000000' '0.999950000417,0.000000000000,-0.009999833334'
  '0.000000000000,1.000000000000,0.000000000000' '0.009999833334,0.000000000000,0.999950000417'
  '"Interior ori, right image"' '"Focal lenght"' '0.125000' '"Affine coefficients"'
  '8192.00000000' '.00000000' '31.50000000' '.00000000' '8192.00000000' '23.50000000'
  '"Start point"' '20.00,.00,165')
mkdir -p "$out/stereo_pair"
printf '%s\r\n' "${pair_lines[@]}" >"$out/stereo_pair/level"
printf '%s\r\n' "${pair_lines[@]:0:30}" >"$out/stereo_pair/short"
printf '%s\r\n' "${pair_lines[@]}" | sed 's/^64,48/,48/' >"$out/stereo_pair/empty_width"
# The stereo window's overlay files.
seed stereo_files lines '2531700.5,6861400.25,152.5\r\n2531710,6861405,153\r\n0,0,0\r\n2531720,6861410,154\r\n2531730,6861420,155\r\n0,0,0\r\n'
seed stereo_files text '2531700.5,6861400.25,170.5,"Tree, tall"\r\n'
seed stereo_files points '1,2531700.50,6861400.25,165.00\r\n2,1,2,3\r\n'
seed stereo_files flight '7,2531700.5,6861400.25,400,"Over the road"\r\n12345,1,2,3,end\r\n-3,0,0,0,x\r\n'
