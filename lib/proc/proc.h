// The process library in one include.
#pragma once

#include "proc/exit_error.h"
#include "proc/look_path.h"
#include "proc/run.h"
