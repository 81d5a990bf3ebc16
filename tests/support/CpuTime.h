#pragma once

#include <time.h>

#include <algorithm>
#include <limits>

namespace velmora::test {

// Processor time this thread has used, in seconds. Unlike the wall clock it
// does not run on while other processes have the processor, so figures taken
// with it hold on a busy machine.
inline double ThreadCpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

// The least processor time `work` took in `rounds` runs: noise only adds.
template <class Work>
double LeastCpuSeconds(Work&& work, int rounds) {
  double least = std::numeric_limits<double>::infinity();
  for (int i = 0; i < rounds; ++i) {
    const double begin = ThreadCpuSeconds();
    work();
    least = std::min(least, ThreadCpuSeconds() - begin);
  }
  return least;
}

// Whether work on an input `factor` times larger took time in proportion:
// up to three times the proportional figure, plus 20 ms for what does not
// scale. Quadratic work takes `factor` times more again.
inline bool GrowsInProportion(double smallSeconds, double largeSeconds, double factor) {
  return largeSeconds <= 3 * factor * smallSeconds + 0.02;
}

}  // namespace velmora::test
