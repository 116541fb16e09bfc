// The ends of the process that run no destructors: the termination signals
// (SIGTERM, SIGINT, SIGHUP) and the temporary files of the whole-file writes
// under way when one arrives.
//
// A write that replaces a file whole (files/QTV_SafeFileWriter.h) writes to
// a temporary file beside it. The writes under way are listed here in a
// fixed table that a signal handler can read; the handler removes exactly
// the files listed and the process then ends by the signal as it would have.
// What a process that ended otherwise left is the writer's record's to tell
// (files/QTV_SafeFileWriter.h).
#pragma once

// Lists the temporary file of a write under way; answers its place in the
// table, -1 when the table is full (the file is then only removed by the
// writer itself or by a later start). Any thread.
int QTV_RegisterWriteInProgress(const char* temporaryPath);
// The write at `slot` (from QTV_RegisterWriteInProgress; -1 is ignored) has
// renamed or removed its temporary file.
void QTV_UnregisterWriteInProgress(int slot);
// How many writes are listed now (for tests).
int QTV_CountWritesInProgress();

// SIGTERM, SIGINT and SIGHUP remove the temporary files of the writes under
// way, then end the process by the same signal (its exit status as before).
// Installing twice does nothing more.
void QTV_InstallTerminationHandlers();
