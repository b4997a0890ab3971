// Chart repositories and the dependencies of local charts.
#pragma once

#include "ops/state.h"

// SyncRepos, BuildDeps and UpdateDeps are declared in state/state.h:
//  - SyncRepos adds every repository in file order and, only when all were
//    added, runs one repository update;
//  - BuildDeps / UpdateDeps run Helm's dependency build / update, one after
//    another, for every release whose chart is a local directory, resolved
//    against the state's base path.
// Each returns the collected errors; an empty list means success.
