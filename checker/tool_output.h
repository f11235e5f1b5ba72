// What the tool prints. In the process that reports, its own standard streams; in the supervised
// child, where the plug-in shares those streams, reports on the channel that the parent prints in
// their place, so that nothing the plug-in writes passes for the tool's.
#pragma once

#include <stdio.h>

constexpr char kToolOut = 'O', kToolErr = 'R';

FILE* toolOut();
FILE* toolErr();
