#pragma once
// The hook events of an early-warning report (see hooks/hook_event.h).

#include "eew/eew_rec.h"
#include "eew/eq_each.h"

// Fires the events of rec, a report that eq has just taken (or, for a cancellation that repeats
// the latest number, is about to take): previous is eq's report before it (null for the first).
// Each report gives one of first / update / final / cancelled; a report that makes the forecast a
// warning adds "warning issued", and the first report of a training earthquake "training started".
void FireEEWHooks(const TEqEach& eq, const TEEWRec& rec, const TEEWRec* previous);
