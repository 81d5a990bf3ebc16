#!/usr/bin/env bash
# Builds Velmora and measures it next to plain ffmpeg; prints one line per
# figure. ROUNDS (default 5) sets the rounds of each figure; the median is
# reported. Takes a few minutes.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
rounds=${ROUNDS:-5}
"$root/scripts/setup-deps.sh"
"$root/scripts/build.sh" "$root/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
bench="$root/build/bench/velmora_bench"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

clip() {  # clip NAME SECONDS SIZE
  ffmpeg -loglevel error -y -f lavfi -i "testsrc=size=$3:rate=25:duration=$2" \
    -f lavfi -i "sine=frequency=440:duration=$2" -pix_fmt yuv420p -shortest "$work/$1"
}
clip short.mp4 2 160x120
clip medium.mp4 20 640x360
clip long-a.mp4 30 320x240
clip long-b.mp4 240 320x240
# 1080p with a keyframe every 10 s, for the kept decoded frame.
ffmpeg -loglevel error -y -f lavfi -i "testsrc2=size=1920x1080:rate=25:duration=12" \
  -c:v libx264 -preset veryfast -g 250 -keyint_min 250 -pix_fmt yuv420p "$work/hd.mp4"
# The same 720p picture as a phone's HDR10 (PQ) and as SDR, both 10-bit HEVC at the same
# bit rate, so that decoding costs the same and the renders differ by the tone map.
ffmpeg -loglevel error -y -f lavfi -i "testsrc2=size=1280x720:rate=25:duration=4" \
  -pix_fmt yuv420p -c:v libx264 -color_primaries bt709 -color_trc bt709 -colorspace bt709 \
  "$work/picture720.mp4"
x265="-c:v libx265 -x265-params log-level=error:bitrate=2000:colorprim=bt2020:transfer=smpte2084:colormatrix=bt2020nc:hdr10=1"
ffmpeg -loglevel error -y -i "$work/picture720.mp4" -vf "zscale=t=linear:npl=100:tin=bt709:pin=bt709:min=bt709,format=gbrpf32le,zscale=p=bt2020:t=smpte2084:m=bt2020nc:npl=100,format=yuv420p10le" \
  $x265 "$work/pq720.mp4"
ffmpeg -loglevel error -y -i "$work/picture720.mp4" -pix_fmt yuv420p10le -c:v libx265 \
  -x265-params log-level=error:bitrate=2000 -color_primaries bt709 -color_trc bt709 -colorspace bt709 \
  "$work/sdr720.mp4"

echo "machine: $(nproc) cores, $(awk '/MemTotal/ {printf "%.0f GiB", $2/1048576}' /proc/meminfo), $(. /etc/os-release; echo "$PRETTY_NAME"), $(ffmpeg -version | head -1 | cut -d' ' -f1-3)"
echo "rounds: $rounds (median)"
echo "load averages: $(cut -d' ' -f1-3 /proc/loadavg)"
export QT_QPA_PLATFORM=offscreen
"$bench" startup "$rounds" 2>/dev/null
"$bench" idle-cpu "$rounds" 2>/dev/null
"$bench" probe "$work/medium.mp4" "$rounds" 2>/dev/null
"$bench" preview "$work/medium.mp4" "$rounds" 2>/dev/null
"$bench" frame-cache "$work/hd.mp4" 1920 1080 00:00:09.96 "$rounds" 2>/dev/null
"$bench" frame-cache "$work/hd.mp4" 1920 1080 00:00:10.00 "$rounds" 2>/dev/null
"$bench" hdr "$work/sdr720.mp4" "$work/pq720.mp4" "$rounds" 2>/dev/null
"$bench" convert "$work/medium.mp4" "$rounds" 2>/dev/null
"$bench" convert-cpu "$work/medium.mp4" "$rounds" 2>/dev/null
"$bench" convert-cpu "$work/long-b.mp4" "$rounds" 2>/dev/null
"$bench" memory "$work/long-a.mp4" "$work/long-b.mp4" 2>/dev/null
