// Reading the probe's output takes time in proportion to the text: a search
// that starts over from the front for every mark is quadratic, and at the
// 16 MB the probe may collect that would hang the program.
//
// Input: a text, then two bytes that pick the stretch of it to repeat. The
// text is made large twice (64 KB and 512 KB: the head, the stretch repeated,
// the tail); eight times the text must take about eight times as long, not
// sixty-four. Time is this thread's processor time, which other processes do
// not stretch. Kept apart from fuzz_probe because every input here costs
// milliseconds.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "FuzzCheck.h"
#include "client/ProbeMedia.h"
#include "client/Tffinfo.h"
#include "support/CpuTime.h"

namespace {

std::string Amplify(std::string_view text, unsigned char from, unsigned char to, std::size_t size) {
  std::size_t a = text.size() * from / 256;
  std::size_t b = text.size() * to / 256;
  if (a > b) std::swap(a, b);
  if (a == b) {
    a = 0;
    b = text.size();
  }
  const std::string_view middle = text.substr(a, b - a);
  std::string large(text.substr(0, a));
  large.reserve(size + text.size());
  while (large.size() < size) large += middle;
  large += text.substr(b);
  return large;
}

// The least processor time of `rounds` readings of `text`.
double SecondsToRead(const std::string& text, int rounds) {
  return velmora::test::LeastCpuSeconds(
      [&text] {
        velmora::Tffinfo info;
        velmora::ReadProbeOutput(text, info);
      },
      rounds);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 3) return 0;
  const std::string_view text(reinterpret_cast<const char*>(data), size - 2);
  const std::string small = Amplify(text, data[size - 2], data[size - 1], 64 * 1024);
  const std::string large = Amplify(text, data[size - 2], data[size - 1], 512 * 1024);

  // One reading each is enough when it passes; before a finding, the least of
  // several, so that a stray cache-cold reading cannot make one.
  const double factor = static_cast<double>(large.size()) / static_cast<double>(small.size());
  if (velmora::test::GrowsInProportion(SecondsToRead(small, 1), SecondsToRead(large, 1), factor))
    return 0;
  const double smallSeconds = SecondsToRead(small, 5);
  const double largeSeconds = SecondsToRead(large, 5);
  CHECK(velmora::test::GrowsInProportion(smallSeconds, largeSeconds, factor),
        "reading %zu bytes took %.4f s of processor time, %zu bytes %.4f s", small.size(),
        smallSeconds, large.size(), largeSeconds);
  return 0;
}
