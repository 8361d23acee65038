// The incremental computation framework: everything a component needs to declare records and
// queries (see README.md).
#pragma once

#include "yarl_query/database.h"
#include "yarl_query/declare.h"
#include "yarl_query/query.h"
#include "yarl_query/records.h"
