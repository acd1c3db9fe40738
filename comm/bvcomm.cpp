/*
 * Forwards MWShutdown and MWServerClose to the installed ICommCalls; the default only returns 0.
 */
#include "comm/bvcomm.h"

namespace {

comm::ICommCalls g_defaultCalls;
// Never null: SetCommCalls turns nullptr back into the default.
comm::ICommCalls* g_calls = &g_defaultCalls;

}  // namespace

int MWShutdown() { return g_calls->Shutdown(); }

int MWServerClose() { return g_calls->ServerClose(); }

void comm::SetCommCalls(ICommCalls* calls) { g_calls = calls ? calls : &g_defaultCalls; }
