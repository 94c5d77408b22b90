// A base header: it includes nothing from above.
#pragma once
#include "base/text.h"
