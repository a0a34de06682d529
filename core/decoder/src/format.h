// The layouts of both binary formats, which the tools read too: tolvane/tolvane_format.h. The
// decoder's own sources read the unstable headers as a matter of course.
#pragma once

#ifndef TOLVANE_TOOLS_API
#define TOLVANE_TOOLS_API
#endif
#include "tolvane/tolvane_format.h"
