#pragma once

// The item layer reserves its large buffers with the helper that the cipher layer below shares.
#include "model/base/LargeBuffer.h"
