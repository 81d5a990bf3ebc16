#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <string>

#include "base/PartFile.h"

namespace velmora {

// Where the client writes a conversion, so that a file being replaced is
// never lost: the client writes a part file beside the target
// ("NAME.part-XXXXXX.EXT", same extension so that it picks the same format),
// which is flushed to the disk and then replaces the target, only when the
// conversion succeeds. After a failure or a cancel a file that stood at the
// target stays as it was, and a new target gets the partial output; a file
// that appeared at the target during the run is never overwritten.
//
// A symbolic link is followed: the file it names is replaced and the link
// stays (a dangling link makes a new file where it points). When the
// target's folder takes no new file but the existing file takes new bytes,
// the output is made in the cache folder and copied over the file after
// success, when its file system has room. A target that exists but is not a
// regular file (a device, a FIFO) is written directly, and so is one that
// cannot be made any other way: the client then says why.
class ConversionTarget {
 public:
  // `cacheDir`: where the output is made when the target's folder takes no
  // new file; empty: the user's cache folder.
  explicit ConversionTarget(std::string target, std::string cacheDir = {});
  ~ConversionTarget();  // not committed: abandon()
  ConversionTarget(const ConversionTarget&) = delete;
  ConversionTarget& operator=(const ConversionTarget&) = delete;

  // The path to hand to the client; empty when refused.
  const std::string& writePath() const;
  bool replacing() const { return m_replacing; }
  // Why the conversion must not start, when the output has no safe place
  // (the file could only be written over in place); empty otherwise.
  const std::string& refusal() const { return m_refusal; }

  // Puts the finished output in place. False with `error` set when it could
  // not; the target is then unchanged, except when a copy over it failed
  // half-way, which `error` says. A finished output is never deleted: when
  // it cannot take its place it stays where it was made, and `error` says
  // where.
  bool commit(std::string& error);
  void abandon();

 private:
  enum class Route {
    Direct,    // the client writes the target itself
    Beside,    // a part file beside the target, renamed onto it
    CopyOver,  // a part file in the cache folder, copied over the target
    Refused,
  };

  void chooseRoute(const std::string& cacheDir);
  bool commitBeside(std::string& error);
  bool commitCopy(std::string& error);
  std::string placeName() const;

  std::string m_target;
  std::string m_place;  // where the output ends up: the target, or the file its link names
  std::string m_refusal;
  PartFile m_part;
  Route m_route = Route::Direct;
  struct stat m_old {};  // the file being replaced
  mode_t m_mode = 0;     // what the output ends up with: a new file's or the replaced one's
  bool m_replacing = false;
  bool m_done = false;
};

}  // namespace velmora
