#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace velmora {

// The speed a progress line reports, as a multiple of real time: the number
// after the first "speed=" (spaces allowed before it, an "x" after it).
// None when the chunk has no such field or it does not read ("speed=N/A").
std::optional<double> ReadSpeed(std::string_view chunk);

// What the progress dialog says beside the time reached:
// "of 00:01:23.45 · 2.7× · 0:31 left". The total shows when it is above 0;
// the speed is the reported one, else the media time reached over the wall
// time elapsed; the time left is the media time still to go at that speed.
// Parts that are not known yet are left out.
std::string ProgressEstimateText(double reachedSeconds, double totalSeconds,
                                 std::optional<double> reportedSpeed, double elapsedSeconds);

}  // namespace velmora
