// Small helpers shared by the figure-host exports (pose, material file,
// content package, character file). The exports themselves are members of
// QTV_IOManager.
#pragma once

#include <string>

// The text as it may stand on one line of a host file: every control
// character (CR and LF included) becomes a blank.
std::string QTV_HostFileText(const char* text);

// The actor a polygon group stands for in a pose: the group's name up to
// its first ':' (the whole name without one), on one line.
std::string QTV_PoseActorName(const char* groupName);

// Copies the program's icon "Data/Ternvale-Icon-91-91.PNG" beside `path`, as
// the path cut at its last dot (in its file name) with ".png"; a file of that
// name is replaced. False when the icon is missing or could not be copied.
bool QTV_CopyIconBeside(const std::string& path);

