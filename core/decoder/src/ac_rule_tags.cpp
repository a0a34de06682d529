// (stub: to be built)
#include "session.h"
