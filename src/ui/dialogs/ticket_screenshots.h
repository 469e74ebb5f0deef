// Pictures of the operator dialogs of the ticket family for `twap --screenshots DIR`: ticket.png,
// ticket_hk.png, strategy_cancel.png, export.png and transfer.png, rendered offscreen on a demo store
// (a store of their own, installed only while they render). GUI thread; returns false when a
// picture could not be written.
#pragma once

#include <string>

namespace twap {

bool RenderTicketScreenshots(const std::string& dir);

}  // namespace twap
