// SIGINT and SIGTERM for a whole run of the export or the gallery: caught
// without SA_RESTART, so that a wait in read or poll ends at the signal, and
// every long step looks at StopSignal() to stop within a second.
#pragma once

void CatchStopSignals();
// The last stop signal seen; 0 before any.
int StopSignal();
