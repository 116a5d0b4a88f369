#pragma once
// The statements of a check of the tester: one row in ESD_PRUEFGERAET_PRUEFUNG and one per
// channel in ESD_PRUEFGERAET_MESSWERTE, in one transaction, exactly once (a check whose
// identity is there already writes nothing). Never a row of the employees' verdicts.
// Run on the database worker only.

#include "verification/logic/TesterVerification.h"

class TMyConnection;

namespace VerificationStore {

enum class Outcome { Written, AlreadyThere };

// The check's time goes onto the server's clock (the station's clock may be off, and a
// check kept while the server was away is written later). Raises EMyError; nothing is
// written then.
Outcome Write(TMyConnection &connection, const VerificationRun &run);

}  // namespace VerificationStore
