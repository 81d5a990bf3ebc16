#pragma once

#include <string>

#include "ArgumentList.h"
#include "ClientFailure.h"
#include "ClientRunner.h"
#include "Tffinfo.h"

namespace velmora {

// " -i \"path\"": the probe's words.
ArgumentList ProbeArguments(const std::string& path);

// Reads the client's collected output into `info`, from the input's own
// lines only (ReadInputLines: the Duration line and the stream lines, never
// the file's metadata): Duration (when "Duration: " occurs in them), Bitrate
// (when "bitrate: " occurs), VideoBitrate (when a piece qualifies), the
// stream list, the rendered video stream (RenderedVideoStream) and its
// Width, Height, Rotation and Colours (always; empty or none without one).
// Returns the success rule: a Duration that is not empty, "0" or "N/A" (the
// probe fails with ClientFailure::NoDuration otherwise). Never throws;
// FileName is not touched.
bool ReadProbeOutput(const std::string& output, Tffinfo& info);

// The client's output without the path it repeats in its report ("from
// '<path>':", ahead of the figures), in the form given and in the form the
// client prints it (AsClientPrints), so that a name that reads like those
// figures does not count as them.
std::string WithoutEchoedPath(const std::string& output, const std::string& path);

// Runs the client on `path` and reads its whole output, kept verbatim in
// `output` (emptied once the client has started). A failed step sets
// `failure` to its code ("011" to "014"), a client silent for its time limit
// to TimeLimit, output without a duration to NoDuration; on success it is left
// as it was. `client` says how to run the client (pump, process layer, wait,
// cancel check); the words, handlers, pump points and time limit are set
// here. When its cancel check answers true the client is ended and the
// probe fails with `failure` as it was.
bool ProbeMedia(const std::string& path, ClientFailure& failure, Tffinfo& info, std::string& output,
                ClientRun client = {});

}  // namespace velmora
