#pragma once

#include "client/ProcessApi.h"

namespace velmora {

// An idle wait of the client runner inside Qt's event loop: it returns once
// output waits on the pipe, the client has ended, the deadline has passed or
// at least one event of the user interface was handled (a Cancel click among
// them). The program sleeps while the client works, and its windows stay
// live. For SetDefaultClientWait or ClientRun::wait; on the GUI thread only.
void EventLoopWait(const WaitFor& what);

}  // namespace velmora
