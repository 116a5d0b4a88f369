#pragma once
// Writes one door opening into ESD_TUER_PROTOKOLL, exactly once: its identity is a unique
// key, so an opening written again (an answer lost after the commit) is there once.

#include "door/DoorOpening.h"

class TMyConnection;

namespace DoorLogStore {

// Raises EMyError (the server away, the table or the right missing).
void Write(TMyConnection &connection, const DoorOpening &opening);

}  // namespace DoorLogStore
