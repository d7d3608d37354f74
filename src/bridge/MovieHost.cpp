#include "bridge/MovieHost.h"
