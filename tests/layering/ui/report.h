// A ui header: it may include from base.
#pragma once
#include "base/text_like.h"
