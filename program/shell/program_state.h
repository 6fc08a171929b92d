// The program's state between runs in one process: a batch worker or a web
// page runs the program again where the last run left every global.
#pragma once

// Gives every global of the program the value it has when a process starts
// (all zero), as ProgramMain does first. A new global belongs here too; the
// unit tests find any that this misses.
void ResetProgramState();
