#pragma once
// Preconditions the code relies on, checked where a comment used to state them. A broken
// one is a fault of the calling code, never of the site: in the station's own build it is
// named in the log (file, line and what was expected) and the call goes on as it always
// did; in the sanitizer and fuzz builds it ends the program, so the test that broke it
// fails where it happened.
//
//   SCHWELLWACHT_EXPECT(!m_inFlight, "no write on its way");

#define SCHWELLWACHT_EXPECT(condition, what) ((condition) ? static_cast<void>(0) : ::Expect::Broken(#condition, what, __FILE__, __LINE__))

namespace Expect {

// Names the broken precondition; ends the program in the checking builds.
void Broken(const char *condition, const char *what, const char *file, int line);
// True when a broken precondition ends the program (sanitizer and fuzz builds).
bool Fatal();

}  // namespace Expect
