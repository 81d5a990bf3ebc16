#pragma once

#include <string>

#include "clearness/FilterChain.h"
#include "client/Tffinfo.h"

namespace velmora {

// What the progress dialog needs of the window that opens it: what to
// convert, where to, the cancel request, and where to report a success.
class ConversionHost {
 public:
  virtual const Tffinfo& mediaInfo() const = 0;
  virtual std::string outputPath() const = 0;
  virtual ClearnessOptions options() const = 0;
  virtual bool cancelRequested() const = 0;
  virtual void requestCancel() = 0;
  // Shows the completion message once the dialog has gone.
  virtual void conversionSucceeded() = 0;

 protected:
  ~ConversionHost() = default;
};

}  // namespace velmora
