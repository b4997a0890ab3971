// The file-system library in one include.
#pragma once

#include "fs/error.h"
#include "fs/file.h"
#include "fs/glob.h"
#include "fs/path.h"
#include "fs/temp.h"
#include "fs/walk.h"
